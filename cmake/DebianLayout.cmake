# Run by CPack on the staged files, before it makes the package: the manual page
# compressed and the license as /usr/share/doc/voting/copyright, as Debian has them.

set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(page "${staged}/${CPACK_VOTING_MANUAL_PAGE}")
set(license "${staged}/${CPACK_VOTING_DOC_DIR}/LICENSE")
foreach(file IN ITEMS "${page}" "${license}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not staged for the package: ${file}")
  endif()
endforeach()

# -n: no name or time stamp inside, so the same page always gives the same bytes.
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${page} failed: ${status}")
endif()
file(RENAME "${license}" "${staged}/${CPACK_VOTING_DOC_DIR}/copyright")
