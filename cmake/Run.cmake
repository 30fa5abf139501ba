# run(COMMAND...): runs a command from a CPack script, and stops packaging if it
# fails. voting_stop(MESSAGE) stops it. CPack goes on after a post-build script
# that stops, and copies the package it made into the folder it packages in: so
# a package that the script was checking (VOTING_PACKAGE_MADE, where it sets
# one) is removed first, there and where it would go, so that no short or
# unnormalised package is left where the next command would find it.
function(voting_stop message)
  if(VOTING_PACKAGE_MADE)
    get_filename_component(name "${VOTING_PACKAGE_MADE}" NAME)
    file(REMOVE "${VOTING_PACKAGE_MADE}" "${CPACK_PACKAGE_DIRECTORY}/${name}")
    string(APPEND message "\nNo package was made: ${CPACK_PACKAGE_DIRECTORY}/${name} is "
      "removed.")
  endif()
  message(FATAL_ERROR "${message}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    voting_stop("${ARGN}: ${status}")
  endif()
endfunction()
