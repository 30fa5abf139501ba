# Read by cpack for each generator, at packaging time (CPACK_PROJECT_CONFIG_FILE).

if(CPACK_VOTING_UNRELEASED)
  message(FATAL_ERROR "${CPACK_VOTING_UNRELEASED}")
endif()

# Time stamps in the package come from SOURCE_DATE_EPOCH, so that the same
# commit gives the same package wherever and whenever it is built: the caller's,
# or the time of the last commit, or without git the date of the newest version
# in CHANGELOG.md.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${CPACK_VOTING_SOURCE_DIR}"
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VOTING_CHANGELOG_EPOCH}")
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
