# How the build spends less time on the same sources: the headers nearly every file includes
# (Qt, QCoro, the standard library, GoogleTest in the tests) are parsed once per target instead of
# once per file, the big targets compile their sources in batches, and the linker is lld when the
# compiler can use it. None of it changes what is built; each switch can be turned off:
#   -DLUMARET_PCH=OFF          every file parses its own headers
#   -DLUMARET_UNITY_BUILD=OFF  every file is its own translation unit (scripts/lint configures
#                              such a tree for clang-tidy's per-file commands)
#   -DLUMARET_FAST_LINKER=OFF  the toolchain's default linker
option(LUMARET_PCH "Precompile the common headers of the big targets" ON)
option(LUMARET_UNITY_BUILD "Compile the sources of the big targets in batches" ON)
option(LUMARET_FAST_LINKER "Link with lld when the compiler accepts it" ON)

# Batches of this many files: big enough to share the parse of our own headers, small enough to
# keep a rebuild after one file's edit short and both cores busy.
set(LUMARET_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

if(LUMARET_FAST_LINKER AND NOT CMAKE_CROSSCOMPILING)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" LUMARET_HAS_LLD)
  if(LUMARET_HAS_LLD)
    add_link_options("-fuse-ld=lld")
  endif()
endif()

# ccache hashes a precompiled header's inputs and the macros of each command; with these it also
# reuses a result whose only difference is __DATE__/__TIME__ or the header's modification time.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND LUMARET_PCH)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${CCACHE_PROGRAM})
endif()

set(LUMARET_PCH_QT_HEADERS
  <algorithm> <chrono> <cmath> <functional> <memory> <optional> <stdexcept> <utility> <vector>
  <QObject> <QString> <QStringList> <QList> <QHash> <QMap> <QSet> <QVariant> <QVariantMap>
  <QByteArray> <QDebug> <QPointer> <QTimer> <QUrl> <QFile> <QFileInfo> <QDir>
  <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QRegularExpression>)
set(LUMARET_PCH_QCORO_HEADERS <qcoro/qcorotask.h>)
set(LUMARET_PCH_WIDGETS_HEADERS
  <QWidget> <QPainter> <QPainterPath> <QColor> <QLabel> <QVBoxLayout> <QHBoxLayout> <QPushButton>
  <QToolButton> <QScrollArea> <QMouseEvent> <QPixmap> <QImage>)
set(LUMARET_PCH_TEST_HEADERS <gtest/gtest.h>)

# lumaret_precompile(<target> [NO_QCORO] [WIDGETS] [TESTS])
# Precompiles the Qt core headers with QCoro's task (or without it: NO_QCORO), and the widget
# headers, and GoogleTest, for the target.
function(lumaret_precompile target)
  if(NOT LUMARET_PCH)
    return()
  endif()
  cmake_parse_arguments(P "NO_QCORO;WIDGETS;TESTS" "" "" ${ARGN})
  set(headers ${LUMARET_PCH_QT_HEADERS})
  if(NOT P_NO_QCORO)
    list(APPEND headers ${LUMARET_PCH_QCORO_HEADERS})
  endif()
  if(P_WIDGETS)
    list(APPEND headers ${LUMARET_PCH_WIDGETS_HEADERS})
  endif()
  if(P_TESTS)
    list(APPEND headers ${LUMARET_PCH_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# lumaret_reuse_precompiled(<target> <from>)
# Uses the headers <from> precompiled: both must compile with the same flags (both programs, or
# both libraries, with the same warnings), which -Winvalid-pch turns into an error when they do not.
function(lumaret_reuse_precompiled target from)
  if(NOT LUMARET_PCH)
    return()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${from})
endfunction()

# lumaret_unity(<target> [SKIP <sources...>])
# Compiles the target's sources in batches. The files of one batch share one translation unit, so
# two of them that define the same name at file scope (in an unnamed namespace, or static) clash:
# give such a file its own unit with SKIP (or, better, one of the names a more specific name).
function(lumaret_unity target)
  if(NOT LUMARET_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(U "" "" "SKIP" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LUMARET_UNITY_BATCH_SIZE})
  # GCC takes every file a batch includes for a header, and a coroutine frame holding a lambda
  # of a file's own for a header's type with no linkage: in a batch that is no fault.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(U_SKIP)
    get_target_property(dir ${target} SOURCE_DIR)
    set(paths)
    foreach(source IN LISTS U_SKIP)
      if(IS_ABSOLUTE "${source}")
        list(APPEND paths "${source}")
      else()
        list(APPEND paths "${dir}/${source}")
      endif()
    endforeach()
    set_source_files_properties(${paths} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
