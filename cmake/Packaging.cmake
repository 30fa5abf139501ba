# `cpack -G DEB` in a configured build directory makes a Debian package of what
# `cmake --install` puts in place, under /usr.

set(CPACK_PACKAGE_NAME voting)
set(CPACK_PACKAGE_VENDOR "The voting authors")
set(CPACK_PACKAGE_CONTACT "The voting authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "An interactive console program that holds one small election in memory.
A numbered menu lets the person at the terminal cast a vote for one of four
fixed candidates or a spoiled vote, show every count, show who leads, or exit.
Nothing is stored.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian keeps manual pages compressed and the license as the package's copyright
# file. The script finds them where the install rules put them.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianLayout.cmake")
set(CPACK_VOTING_MANUAL_PAGE "${CMAKE_INSTALL_MANDIR}/man1/voting.1")
set(CPACK_VOTING_DOC_DIR "${CMAKE_INSTALL_DOCDIR}")

include(CPack)
