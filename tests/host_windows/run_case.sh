#!/usr/bin/env bash
# run_case.sh <case>: one wine test of the Windows host. Runs lumaret.exe from a fresh folder with
# the test engine, the stand-in plug-ins and the recording dwmapi.dll beside it, tells the test
# engine what to do through the environment, and checks the recording and the exit code.
# Needs LUMARET_WINDOWS_BUILD (the cross build folder); outside a wine session it starts one.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${LUMARET_WINE_SESSION:-}" ]; then
  exec "$here/wine_session.sh" "$0" "$@"
fi

case_name="${1:?usage: run_case.sh <case>}"
build="${LUMARET_WINDOWS_BUILD:?LUMARET_WINDOWS_BUILD names the Windows build folder}"
dwm_recorder="${LUMARET_DWM_RECORDER:-$build/tests/host_windows/dwm_recorder/dwmapi.dll}"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumaret-case.XXXXXX")
trap 'rm -rf "$work"' EXIT
app="$work/app"
log="$work/recording.txt"
mkdir -p "$app/data"
cp "$build/lumaret.exe" "$build/lumaret_engine.dll" "$build"/lumaret_plugin_*.dll "$dwm_recorder" "$app/"
: >"$log"

windows_path() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

failures=0
fail() {
  echo "FAIL [$case_name] $*"
  failures=$((failures + 1))
}

# Whatever wine starts from a program (its services, the desktop process, the wine server when
# none runs) inherits that program's output and may outlive it: a test's own output must never be
# theirs, or CTest waits for them to close it long after the test has ended. Each wine program
# therefore writes to a file of the case, printed when it is wanted.

# run_host <exit code expected> [VAR=value ...] -- [arguments...]
run_host() {
  local expected="$1"
  shift
  local assignments=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    assignments+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] && shift
  local status=0
  (cd "$work" && env LUMARET_TEST_LOG="$(windows_path "$log")" WINEDLLOVERRIDES="dwmapi=n,b" \
    "${assignments[@]}" timeout 45 wine "$app/lumaret.exe" "$@") </dev/null >"$work/wine.out" 2>&1 || status=$?
  if [ "$status" != "$expected" ]; then
    fail "exit code $status, expected $expected"
    cat "$work/wine.out"
  fi
}

# run_wine <program> [arguments...]: runs a test program of the build folder and prints its output.
run_wine() {
  local status=0
  (cd "$build" && wine "$@") </dev/null >"$work/wine.out" 2>&1 || status=$?
  cat "$work/wine.out"
  return $status
}

has() { grep -Eq -- "$1" "$log" || fail "no line matching: $1"; }
lacks() { ! grep -Eq -- "$1" "$log" || fail "unexpected line matching: $1"; }

# in_order <pattern>...: lines matching each pattern occur in this order.
in_order() {
  local line_number=0 pattern found
  for pattern in "$@"; do
    found=$(tail -n "+$((line_number + 1))" "$log" | grep -En -m1 -- "$pattern" | cut -d: -f1)
    if [ -z "$found" ]; then
      fail "no line matching '$pattern' after line $line_number"
      return
    fi
    line_number=$((line_number + found))
  done
}

# field <line pattern> <field name>: the value of name=value on the last matching line.
field() { grep -E -- "$1" "$log" | tail -n1 | tr ' ' '\n' | sed -n "s/^$2=//p"; }

expect_equal() {
  [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"
}

set_light_theme() {
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
  if [ "$1" = "unset" ]; then
    wine reg delete "$key" /v AppsUseLightTheme /f >/dev/null 2>&1 || true
  else
    wine reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
      fail "could not set AppsUseLightTheme"
  fi
}

# The client rectangle's size must be what the engine was created with, and the view must fill it.
view_fills_client() {
  local client view
  client=$(field '^state ' client)
  view=$(field '^state ' view_rect)
  expect_equal "$view" "$client" "view rectangle after $1"
}

case "$case_name" in
  utils)
    status=0
    run_wine ./utils_test.exe || status=$?
    expect_equal "$status" 0 "utils_test exit code"
    ;;

  resources)
    status=0
    run_wine ./resources_test.exe "$(windows_path "$build/lumaret.exe")" || status=$?
    expect_equal "$status" 0 "resources_test exit code"
    ;;

  exit_after_close)
    run_host 0 LUMARET_TEST_ACTIONS=close --
    in_order '^project_create ' '^controller_create ' '^project_destroy$' '^set_next_frame_callback$' '^redraw$' \
      '^next_frame_callback$' '^action close$' '^controller_destroy$'
    has '^project_create assets=data\\assets icu=data\\icudtl\.dat app=data\\app\.so entrypoint=hex: argc=0$'
    ;;

  exit_without_controller | exit_without_engine | exit_without_view)
    run_host 1 LUMARET_TEST_FAIL="${case_name#exit_without_}" --
    has '^controller_create '
    lacks '^registrar '
    lacks '^set_next_frame_callback'
    lacks '^frame '
    if [ "$case_name" != exit_without_controller ]; then
      has '^controller_destroy$'
    fi
    ;;

  arguments)
    run_host 0 LUMARET_TEST_ACTIONS=close -- "ไทย" "a b" ""
    has ' argc=3$'
    in_order '^arg 0 hex:e0b984e0b897e0b8a2$' '^arg 1 hex:612062$' '^arg 2 hex:$'
    lacks '^arg 3 '
    ;;

  plugin_order)
    run_host 0 LUMARET_TEST_ACTIONS=close --
    # Each registrar line, then the registration that received that registrar, as key[:export].
    actual=$(awk '
      $1 == "registrar" { key[$3] = $2; order[++n] = $2; last = $3 }
      $1 == "plugin_register" { if (!($3 in key)) { order[++n] = "unknown:" $2 } else { order[n] = order[n] ":" $2 } }
      END { for (i = 1; i <= n; i++) print order[i] }' "$log" | paste -sd' ')
    expected="audio_player:LumaretAudioPlayerPluginRegister connectivity:LumaretConnectivityPluginRegister"
    expected+=" firebase_core:LumaretFirebaseCorePluginRegister localization:LumaretLocalizationPluginRegister"
    expected+=" secure_storage:LumaretSecureStoragePluginRegister text_to_speech:LumaretTextToSpeechPluginRegister"
    expected+=" permissions:LumaretPermissionsPluginRegister crash_reporting"
    expected+=" speech_to_text:LumaretSpeechToTextPluginRegister url_launcher:LumaretUrlLauncherPluginRegister"
    expected+=" video_player:LumaretVideoPlayerPluginRegister"
    expect_equal "$actual" "$expected" "plug-in registrations"
    # Each registration got the registrar fetched right before it.
    mismatched=$(awk '$1 == "registrar" { last = $3 } $1 == "plugin_register" && $3 != last { print $2 }' "$log")
    expect_equal "$mismatched" "" "registrations with another plug-in's registrar"
    in_order '^registrar video_player ' '^plugin_register LumaretVideoPlayerPluginRegister ' \
      '^set_next_frame_callback$'
    ;;

  first_frame_visibility)
    run_host 0 LUMARET_TEST_ACTIONS=state,close --
    in_order '^redraw$' '^frame top_level_visible=0$' '^next_frame_callback$' '^after_first_frame top_level_visible=1$'
    expect_equal "$(field '^state ' visible)" 1 "visible after the first frame"
    expect_equal "$(field '^state ' view_parent_is_top_level)" 1 "view is a child of the main window"
    ;;

  dpi_144)
    run_host 0 LUMARET_TEST_DPI=144 LUMARET_TEST_ACTIONS=state,close --
    has '^dpi_for_point 10,10 144$'
    expect_equal "$(field '^state ' window_rect)" "15,15,1935,1095" "window rectangle at 144 DPI"
    client=$(field '^state ' client)
    expect_equal "0,0,$(field '^controller_create ' width),$(field '^controller_create ' height)" "$client" \
      "engine created with the client size"
    view_fills_client "creation"
    ;;

  dpi_changed)
    run_host 0 LUMARET_TEST_ACTIONS=dpichanged,state,close --
    has '^top_level_message 736$'
    expect_equal "$(field '^state ' window_rect)" "100,120,1700,1020" "window rectangle after the DPI change"
    view_fills_client "the DPI change"
    ;;

  resize_and_focus)
    run_host 0 LUMARET_TEST_ACTIONS=resize,state,focus_top,state,activate,state,close --
    rect=$(grep -E '^state ' "$log" | sed -n 1p | tr ' ' '\n' | sed -n 's/^window_rect=//p')
    IFS=, read -r left top right bottom <<<"$rect"
    expect_equal "$((right - left))x$((bottom - top))" "1000x700" "window size after resizing"
    client=$(grep -E '^state ' "$log" | sed -n 1p | tr ' ' '\n' | sed -n 's/^client=//p')
    view=$(grep -E '^state ' "$log" | sed -n 1p | tr ' ' '\n' | sed -n 's/^view_rect=//p')
    expect_equal "$view" "$client" "view rectangle after resizing"
    focus=$(grep -E '^state ' "$log" | tr ' ' '\n' | sed -n 's/^focus_on_view=//p' | paste -sd,)
    expect_equal "$focus" "1,0,1" "focus on the view: after resizing, after focusing the frame, after activation"
    has '^top_level_message 6$'
    ;;

  font_change)
    run_host 0 LUMARET_TEST_ACTIONS=fontchange,close --
    in_order '^action fontchange$' '^top_level_message 29$' '^reload_system_fonts$' '^fontchange_answer 0$'
    ;;

  engine_claims_message)
    run_host 0 LUMARET_TEST_CLAIM=0x1D LUMARET_TEST_ACTIONS=fontchange,close --
    in_order '^action fontchange$' '^top_level_message 29$' '^fontchange_answer 4242$'
    lacks '^reload_system_fonts$'
    ;;

  dark_mode)
    set_light_theme 0
    run_host 0 LUMARET_TEST_ACTIONS=state,theme_light,colorization,close --
    top_level=$(field '^state ' top_level)
    in_order "^dwm_set_window_attribute window=$top_level attribute=20 size=4 value=1$" '^controller_create ' \
      '^action colorization$' '^top_level_message 800$' \
      "^dwm_set_window_attribute window=$top_level attribute=20 size=4 value=0$" '^action close$'
    expect_equal "$(grep -c '^dwm_set_window_attribute' "$log")" 2 "frame attribute calls"
    ;;

  light_mode)
    set_light_theme 1
    run_host 0 LUMARET_TEST_ACTIONS=theme_dark,colorization,close --
    in_order '^dwm_set_window_attribute .* attribute=20 size=4 value=0$' '^controller_create ' \
      '^action colorization$' '^dwm_set_window_attribute .* attribute=20 size=4 value=1$'
    ;;

  missing_theme_value)
    set_light_theme unset
    run_host 0 LUMARET_TEST_ACTIONS=colorization,close --
    has '^top_level_message 800$'
    lacks '^dwm_set_window_attribute'
    ;;

  *)
    echo "run_case.sh: unknown case $case_name" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "--- recording of [$case_name] ---"
  cat "$log"
  exit 1
fi
echo "PASS [$case_name]"
