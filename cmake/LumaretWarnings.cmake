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
