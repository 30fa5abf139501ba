# The Windows zip, voting-VERSION-win64.zip in the build folder: one folder of
# that name with voting.exe, LICENSE.txt and a readme, as cmake --install puts
# them there (stripped), packed by zip and made the same bytes from any build by
# strip-nondeterminism. VERSION and the time of every entry are those of the
# first entry of the Debian changelog, which debian/write-changelog writes.
#
#   cmake -DSOURCE_DIR=TREE -DBUILD_DIR=BUILD -P cmake/Zip.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    if(zip)
      file(REMOVE "${zip}")
    endif()
    message(FATAL_ERROR "The zip was not made: ${ARGN} failed (${status})")
  endif()
endfunction()

foreach(tool IN ITEMS zip strip-nondeterminism dpkg-parsechangelog unzip)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "The zip needs ${tool}: sudo apt-get install zip strip-nondeterminism "
      "dpkg-dev unzip")
  endif()
endforeach()

set(changelog "${BUILD_DIR}/changelog")
run("${SOURCE_DIR}/debian/write-changelog" "${changelog}")
foreach(field IN ITEMS Version Timestamp)
  execute_process(COMMAND dpkg-parsechangelog -l "${changelog}" -S ${field}
    OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(name "voting-${Version}-win64")
set(stage "${BUILD_DIR}/zip")
set(zip "${BUILD_DIR}/${name}.zip")
file(REMOVE_RECURSE "${stage}")
file(REMOVE "${zip}")
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${Timestamp}
  ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${stage}/${name}" --strip)

# The readme, filled in before its line ends are made Windows': NEWLINE_STYLE
# does not reach the line breaks of a value put in.
set(VOTING_PACKAGE_VERSION "${Version}")
file(READ "${SOURCE_DIR}/doc/description.txt" VOTING_DESCRIPTION)
string(STRIP "${VOTING_DESCRIPTION}" VOTING_DESCRIPTION)
configure_file("${SOURCE_DIR}/doc/windows-readme.txt" "${stage}/README-filled.txt" @ONLY)
configure_file("${stage}/README-filled.txt" "${stage}/${name}/README.txt" @ONLY NEWLINE_STYLE CRLF)
file(REMOVE "${stage}/README-filled.txt")

# -X: no owner or Unix times; -D: no entries for the folder.
execute_process(COMMAND zip -q -X -D -r "${zip}" "${name}" WORKING_DIRECTORY "${stage}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The zip was not made: zip failed (${status})")
endif()
run(strip-nondeterminism --type zip --timestamp ${Timestamp} "${zip}")
run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${Timestamp} "${SOURCE_DIR}/cmake/check-package" "${zip}")
file(REMOVE_RECURSE "${stage}")
