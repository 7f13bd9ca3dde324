# lumaret_warnings(<target>): our own code builds with strict warnings (errors when LUMARET_WERROR).
function(lumaret_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(LUMARET_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# lumaret_subdirs(): add every direct subfolder that has a CMakeLists.txt, so that each area owns
# its own folder without editing a shared list.
function(lumaret_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lumaret_plugin(<name> LOGIC <sources...> LIBS <libraries...> [REGISTER <sources...>])
# A native plug-in: lumaret_plugin_<name>_logic (a static library the tests exercise without an
# engine) and the shared library lumaret_plugin_<name> exporting its registration function.
function(lumaret_plugin name)
  cmake_parse_arguments(P "" "" "LOGIC;LIBS;REGISTER" ${ARGN})
  if(NOT P_REGISTER)
    set(P_REGISTER ${name}_plugin.h ${name}_plugin.cpp)
  endif()
  add_library(lumaret_plugin_${name}_logic STATIC ${P_LOGIC})
  target_include_directories(lumaret_plugin_${name}_logic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(lumaret_plugin_${name}_logic PUBLIC lumaret_codec ${P_LIBS})
  lumaret_warnings(lumaret_plugin_${name}_logic)

  add_library(lumaret_plugin_${name} SHARED ${P_REGISTER})
  target_link_libraries(lumaret_plugin_${name} PRIVATE lumaret_plugin_${name}_logic lumaret_plugin_support lumaret_engine)
  # No run path: the host that links a plug-in has loaded the engine, its one library of ours.
  set_target_properties(lumaret_plugin_${name} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    SKIP_BUILD_RPATH ON)
  lumaret_warnings(lumaret_plugin_${name})
endfunction()
