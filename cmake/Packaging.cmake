# `cpack` in a configured build directory: on Linux a Debian package of what
# `cmake --install` puts in place, under /usr (`cpack -G DEB`); for Windows a zip
# with one folder that holds the program, the license and a readme
# (`cpack -G ZIP`).

# A package is made only of a version that CHANGELOG.md describes: a release,
# or with changes under "## Unreleased" a version that says it is none
# (VOTING_PACKAGE_VERSION, from CMakeLists.txt). One whose newest entry is not
# project()'s version is neither: the build goes on (it warns), and making a
# package stops with the same words.
if(VOTING_VERSION_ERROR)
  message(WARNING "${VOTING_VERSION_ERROR}")
endif()

# The package's maintainer ("Name <address>"): this variable where it is set;
# else, as Debian's own tools (dch, dh_make) take it, DEBFULLNAME and DEBEMAIL
# at packaging time, where DEBEMAIL is set (PackageOptions.cmake). Without
# either it is a default that reaches nobody, in the form that Debian's tools
# want, so that the same commit gives the same package on every machine: the
# project has no address of its own, and makes none up.
set(VOTING_PACKAGE_CONTACT "" CACHE STRING
  "The package's maintainer, as \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL>)")
set(CPACK_VOTING_CONTACT "${VOTING_PACKAGE_CONTACT}")
set(CPACK_VOTING_DEFAULT_CONTACT "The voting authors <nobody@voting.invalid>")

set(CPACK_PACKAGE_NAME voting)
set(CPACK_PACKAGE_VERSION "${VOTING_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "The voting authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "${VOTING_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

# voting_VERSION_ARCH.deb, as Debian names its packages.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# What each generator needs at packaging time (see the file): the tools, the
# time stamps, and for Debian the layout of its files. Each package made is then
# normalised, so that the builder's umask and user do not reach it.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackageOptions.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/Normalise.cmake")
set(CPACK_VOTING_HOST_UNIX "${CMAKE_HOST_UNIX}")
set(CPACK_VOTING_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_VOTING_PROJECT_VERSION "${PROJECT_VERSION}")
set(CPACK_VOTING_BIN_DIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_VOTING_MANUAL_PAGE "${CMAKE_INSTALL_MANDIR}/man1/voting.1")
set(CPACK_VOTING_DOC_DIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_VOTING_STRIP "${CMAKE_STRIP}")
# The files that each package holds, in the order of their paths: Normalise.cmake
# checks each package made against them and against what was staged.
set(CPACK_VOTING_DEB_FILES "usr/${CMAKE_INSTALL_BINDIR}/voting"
  "usr/${CMAKE_INSTALL_DOCDIR}/changelog.gz" "usr/${CMAKE_INSTALL_DOCDIR}/copyright"
  "usr/${CMAKE_INSTALL_MANDIR}/man1/voting.1.gz")
set(CPACK_VOTING_ZIP_FILES LICENSE.txt README.txt voting.exe)

# The packages hold the one component that every install rule names. Installing
# it by name, CPack keeps its list of installed files in a file of its own
# (install_manifest_voting.txt), so that a root-owned install_manifest.txt left
# by `sudo cmake --install build` neither stops it nor is overwritten: that one
# still lists what went into /usr/local.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};voting;/")

# Values go into CPackConfig.cmake as they are, quotes and all.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
