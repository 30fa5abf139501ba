# Run by CPack on each package it has made (CPACK_POST_BUILD_SCRIPTS): what the
# package holds must not depend on who builds it or with which umask. CPack
# takes the modes of the staged files and of its own ar members from the umask,
# and, in a zip, the builder's UID and GID.

include("${CPACK_VOTING_SOURCE_DIR}/cmake/Run.cmake")

# 0755 for directories and the program, 0644 for the rest.
function(voting_debian_modes root)
  set(runnable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries ITEMS "${root}")
    if(IS_DIRECTORY "${entry}")
      file(CHMOD "${entry}" DIRECTORY_PERMISSIONS ${runnable})
    elseif(entry MATCHES "/usr/bin/")
      file(CHMOD "${entry}" PERMISSIONS ${runnable})
    else()
      file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
endfunction()

# The package's Installed-Size in KiB, as dpkg-gencontrol counts it: each file
# by its size, rounded up to a KiB, and each folder (the top one too) as one
# KiB. CPack adds up the space the staged files take on disk instead, which
# depends on the file system: 47 on ext4, where a folder takes 4 KiB, and 19 on
# a tmpfs, for the same files.
function(voting_installed_size root out)
  set(kib 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^${root}/DEBIAN(/|$)")
      continue() # what dpkg keeps about the package, not what it installs
    elseif(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    # Unpacked and packed again by dpkg-deb, which writes fixed modes for the ar
    # members, root as every file's owner, and SOURCE_DATE_EPOCH as the time.
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack")
    file(REMOVE_RECURSE "${tree}")
    run(dpkg-deb --raw-extract "${package}" "${tree}")
    voting_debian_modes("${tree}")
    voting_installed_size("${tree}" kib)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
      "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    run(dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${package}")
    file(REMOVE_RECURSE "${tree}")
  elseif(package MATCHES "\\.zip$" AND CPACK_VOTING_HOST_UNIX)
    # In the order of the names, with the time stamps of SOURCE_DATE_EPOCH in
    # UTC, each entry's owner 0 and its mode as above.
    run(perl "${CPACK_VOTING_SOURCE_DIR}/cmake/zip-normalise.pl" "${package}"
      "$ENV{SOURCE_DATE_EPOCH}")
  endif()
endforeach()
