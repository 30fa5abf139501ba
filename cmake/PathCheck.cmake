# voting_check_path(PATH WHAT): stops configuring, saying why and the way out,
# where PATH holds what CMake's Makefiles cannot build with (CMakeLists.txt).
# The path is only ever looked in, never made a pattern of.
function(voting_check_path path what)
  set(found "")
  foreach(character IN ITEMS "?" ":" "|" "\"")
    string(FIND "${path}" "${character}" at)
    if(at GREATER_EQUAL 0)
      set(found "'${character}'")
    endif()
  endforeach()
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
