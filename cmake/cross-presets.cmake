# The processors that the presets cross-compile for, one a line: each configure
# preset of CMakePresets.json that inherits "cross", and its Debian triplet
# (VOTING_CROSS). CI builds each one, and the README must install its compiler.
#
#   cmake -P cmake/cross-presets.cmake

file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON inherits ERROR_VARIABLE none GET "${presets}" configurePresets ${index} inherits)
  if(inherits STREQUAL "cross")
    string(JSON name GET "${presets}" configurePresets ${index} name)
    string(JSON triplet GET "${presets}" configurePresets ${index} cacheVariables VOTING_CROSS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name} ${triplet}")
  endif()
endforeach()
