# Read by cpack for each generator, at packaging time (CPACK_PROJECT_CONFIG_FILE).

include("${CPACK_VOTING_SOURCE_DIR}/cmake/Changelog.cmake")

# CPack finds the files it has staged, for the .deb and the zip alike, with a
# file pattern made of the folder it packages in: where that folder's path holds
# a character of a pattern, it finds fewer files or none, makes a short or empty
# package and says "generated". So it is not asked to: the way out is another
# folder to package in, which -B names.
include("${CPACK_VOTING_SOURCE_DIR}/cmake/PathCheck.cmake")
voting_first_of("${CPACK_PACKAGE_DIRECTORY}" found "[" "]" "*" "?")
if(NOT found STREQUAL "")
  message(FATAL_ERROR "CPack cannot package in ${CPACK_PACKAGE_DIRECTORY}: its path holds "
    "${found}, which CPack's own search for the staged files takes as part of a pattern, "
    "so that the package would be short or empty. Package in a folder whose path has none "
    "of [ ] * ?, named with -B, and take the package from there:\n"
    "  cpack -G ${CPACK_GENERATOR} -B \"$(mktemp -d)\"")
endif()

# The commit the tree is at now, read once for the version and the time stamps.
voting_commit("${CPACK_VOTING_SOURCE_DIR}" commit_time commit_hash)

# The version, as the tree gives it now: the build may have been configured at
# another commit, whose version its files (the Windows readme) carry.
voting_package_version("${CPACK_VOTING_SOURCE_DIR}" "${CPACK_VOTING_PROJECT_VERSION}"
  "${commit_time}" "${commit_hash}" version error)
if(error)
  message(FATAL_ERROR "${error}")
elseif(NOT version STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "This build was configured for version ${CPACK_PACKAGE_VERSION}, but the "
    "tree is now at ${version}: configure it again (cmake -S SOURCE -B BUILD), then package")
endif()

# The maintainer: the one configured, else DEBFULLNAME and DEBEMAIL as dch takes
# them (DEBEMAIL may be "Name <address>" itself), else the default.
if(NOT CPACK_VOTING_CONTACT STREQUAL "")
  set(CPACK_PACKAGE_CONTACT "${CPACK_VOTING_CONTACT}")
elseif(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(name "$ENV{DEBFULLNAME}")
  set(address "$ENV{DEBEMAIL}")
  if(address MATCHES "^(.*[^ ]) *<([^<>]+)>$")
    set(address "${CMAKE_MATCH_2}")
    if(name STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(name STREQUAL "")
    message(FATAL_ERROR "DEBEMAIL gives the maintainer's address, ${address}, but nothing "
      "gives a name: set DEBFULLNAME too, or DEBEMAIL as \"Name <address>\"")
  endif()
  set(CPACK_PACKAGE_CONTACT "${name} <${address}>")
else()
  set(CPACK_PACKAGE_CONTACT "${CPACK_VOTING_DEFAULT_CONTACT}")
endif()

# Time stamps in the package come from SOURCE_DATE_EPOCH, so that the same
# commit gives the same package wherever and whenever it is built: the caller's,
# or the time of the last commit, or without git the date of the newest version
# in CHANGELOG.md.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT commit_time STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  else()
    voting_read_changelog("${CPACK_VOTING_SOURCE_DIR}/CHANGELOG.md" newest newest_epoch
      unreleased)
    set(ENV{SOURCE_DATE_EPOCH} "${newest_epoch}")
  endif()
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  # CPack reads the program's dependencies with these two; without `file` it
  # stops with a message of its own, and without dpkg-shlibdeps it would make a
  # package that declares none.
  cmake_policy(SET CMP0109 NEW) # a program is one that may be run
  set(tools file dpkg-shlibdeps)
  set(packages file dpkg-dev)
  foreach(tool package IN ZIP_LISTS tools packages)
    find_program(VOTING_${tool} ${tool})
    if(NOT VOTING_${tool})
      message(FATAL_ERROR "The Debian package needs the command ${tool}, from Debian's "
        "package ${package}: apt-get install ${package}")
    endif()
  endforeach()

  # Debian keeps manual pages and changelogs compressed, the license as the
  # package's copyright file, and strips binaries as dh_strip does. The script
  # finds the files where the install rules put them.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianLayout.cmake")
endif()
