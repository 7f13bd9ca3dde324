find_package(GTest REQUIRED)

# The headers every test program parses (GoogleTest, Qt, QCoro) are precompiled once, by this
# program of no tests, and every test program reuses them: all are programs with the same warnings.
if(LUMARET_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/lumaret_test_pch.cpp "// The owner of the tests' precompiled headers.\n")
  add_executable(lumaret_test_pch EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/lumaret_test_pch.cpp)
  target_link_libraries(lumaret_test_pch PRIVATE lumaret_test_support)
  set_target_properties(lumaret_test_pch PROPERTIES AUTOMOC OFF)
  lumaret_warnings(lumaret_test_pch)
  lumaret_precompile(lumaret_test_pch WIDGETS TESTS)
endif()

# lumaret_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
# One test program per area; CTest runs it as one test. Widget tests run offscreen, and the test
# main gives every program a fresh temporary HOME.
function(lumaret_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lumaret_test_support ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  lumaret_warnings(${name})
  lumaret_reuse_precompiled(${name} lumaret_test_pch)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMARET_BUILD_DIR=${CMAKE_BINARY_DIR};LUMARET_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
