# Paths that tools cannot take, found by looking in them: a path is never made
# a pattern of here.

# voting_first_of(PATH OUT CHARACTER...): the first of the characters that PATH
# holds, quoted, or nothing. They are taken one argument at a time (ARGVn):
# as a list, ARGN would take "[;]" for one item.
function(voting_first_of path out)
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE 2 ${last})
    set(character "${ARGV${index}}")
    string(FIND "${path}" "${character}" at)
    if(at GREATER_EQUAL 0)
      set(${out} "'${character}'" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# voting_check_path(PATH WHAT): stops configuring, saying why and the way out,
# where PATH holds what CMake's Makefiles cannot build with (CMakeLists.txt).
function(voting_check_path path what)
  voting_first_of("${path}" found "?" ":" "|" "\"")
  string(FIND "${path}" ";" at)
  if(at GREATER_EQUAL 0)
    set(found "';'")
  endif()
  string(REPLACE "[" "" without_opening "${path}")
  string(REPLACE "]" "" without_closing "${path}")
  string(LENGTH "${without_opening}" opening)
  string(LENGTH "${without_closing}" closing)
  if(NOT opening EQUAL closing)
    set(found "a '[' or ']' without its pair")
  endif()
  if(NOT found STREQUAL "")
    message(FATAL_ERROR "CMake cannot build here: the path of ${what}, ${path}, holds "
      "${found}, which make or CMake itself takes as part of its own syntax, so that "
      "the build would fail later without saying why. Clone the project into, and "
      "build in, folders whose paths have none of ? : | \" ; and no [ or ] without "
      "its pair.")
  endif()
endfunction()
