# Run by CPack on the staged files of the Debian package, before it makes the
# package: the layout Debian's own tools (dh_installchangelogs, dh_compress,
# dh_strip) give a package.

include("${CPACK_VOTING_SOURCE_DIR}/cmake/Changelog.cmake")

set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(program "${staged}/${CPACK_VOTING_BIN_DIR}/voting")
set(page "${staged}/${CPACK_VOTING_MANUAL_PAGE}")
set(doc "${staged}/${CPACK_VOTING_DOC_DIR}")
foreach(file IN ITEMS "${program}" "${page}" "${doc}/LICENSE")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not staged for the package: ${file}")
  endif()
endforeach()

include("${CPACK_VOTING_SOURCE_DIR}/cmake/Run.cmake")

# The notes the compiler and linker leave that nothing at run time reads.
run("${CPACK_VOTING_STRIP}" --remove-section=.comment --remove-section=.note "${program}")

# A native package's changelog, made from CHANGELOG.md; a version that is no
# release is signed at the time of its commit (PackageOptions.cmake).
voting_debian_changelog("${CPACK_VOTING_SOURCE_DIR}/CHANGELOG.md" "${CPACK_PACKAGE_NAME}"
  "${CPACK_PACKAGE_CONTACT}" "${CPACK_PACKAGE_VERSION}" "$ENV{SOURCE_DATE_EPOCH}"
  "${doc}/changelog")

# -n: no name or time stamp inside, so the same text always gives the same bytes.
run(gzip -9nf "${page}" "${doc}/changelog")
file(RENAME "${doc}/LICENSE" "${doc}/copyright")
