# Run by CPack on each package it has made (CPACK_POST_BUILD_SCRIPTS): what the
# package holds must not depend on who builds it or with which umask, and it
# must hold exactly its files. CPack takes the modes of the staged files and of
# its own ar members from the umask, and, in a zip, the builder's UID and GID.
#
# No path of the build goes into a pattern here: each tree is listed by `find`
# from inside it, so that a folder named `c++` or `my work [old]` is a folder
# like any other.

include("${CPACK_VOTING_SOURCE_DIR}/cmake/Run.cmake")

# The entries under `root`, in the order of their paths: each "PATH\tTYPE\tSIZE",
# PATH relative to `root`, TYPE and SIZE as find's %y and %s give them.
function(voting_tree root out)
  execute_process(COMMAND find . -mindepth 1 -printf "%P\t%y\t%s\n"
    WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    voting_stop("find could not list the packaged files in ${root}: ${status}")
  endif()
  string(REPLACE "\n" ";" entries "${listing}")
  list(REMOVE_ITEM entries "")
  list(SORT entries)
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# The mode, as `ls -l` writes it, that an entry of a package must have: 0755 for
# a folder and for a file whose path starts with `programs`, 0644 for the rest.
function(voting_mode path type programs out)
  string(FIND "${path}" "${programs}" at)
  if(type STREQUAL "d")
    set(${out} "drwxr-xr-x" PARENT_SCOPE)
  elseif(type STREQUAL "f" AND at EQUAL 0)
    set(${out} "-rwxr-xr-x" PARENT_SCOPE)
  elseif(type STREQUAL "f")
    set(${out} "-rw-r--r--" PARENT_SCOPE)
  else()
    voting_stop("the package would hold ${path}, which is neither a file nor a folder")
  endif()
endfunction()

# The files of a list of tree entries, and what the package must hold of each:
# "MODE SIZE PATH", a folder's size as 0 and its path with a trailing /.
function(voting_wanted entries programs files_out wanted_out)
  set(files "")
  set(wanted "")
  foreach(entry IN LISTS entries)
    string(REPLACE "\t" ";" fields "${entry}")
    list(GET fields 0 path)
    list(GET fields 1 type)
    list(GET fields 2 size)
    voting_mode("${path}" "${type}" "${programs}" mode)
    if(type STREQUAL "d")
      list(APPEND wanted "${mode} 0 ${path}/")
    else()
      list(APPEND files "${path}")
      list(APPEND wanted "${mode} ${size} ${path}")
    endif()
  endforeach()
  set(${files_out} "${files}" PARENT_SCOPE)
  set(${wanted_out} "${wanted}" PARENT_SCOPE)
endfunction()

# Stops unless `got`, what the package holds, is `wanted`, and its files are
# `expected`: so an empty or short package is never left as made.
function(voting_check_contents package files expected got wanted)
  foreach(list IN ITEMS files expected got wanted)
    if("${${list}}" STREQUAL "")
      set(${list}_lines "nothing")
    else()
      string(REPLACE ";" "\n  " ${list}_lines "${${list}}")
    endif()
  endforeach()
  if(NOT files STREQUAL expected)
    voting_stop("${package}: its files are\n  ${files_lines}\nnot\n  ${expected_lines}")
  endif()
  if(NOT got STREQUAL wanted)
    voting_stop("${package} holds (mode, size, path)\n  ${got_lines}\nnot\n  ${wanted_lines}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(VOTING_PACKAGE_MADE "${package}")
  if(package MATCHES "\\.deb$")
    # Unpacked and packed again by dpkg-deb, which writes fixed modes for the ar
    # members, root as every file's owner, and SOURCE_DATE_EPOCH as the time.
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack")
    file(REMOVE_RECURSE "${tree}")
    run(dpkg-deb --raw-extract "${package}" "${tree}")
    voting_tree("${tree}" entries)
    set(installed "")
    foreach(entry IN LISTS entries)
      if(NOT entry MATCHES "^DEBIAN[/\t]")
        list(APPEND installed "${entry}")
      endif()
    endforeach()
    voting_wanted("${installed}" "usr/bin/" files wanted)

    # Each entry given the mode it must have, DEBIAN's too, and the top folder.
    set(runnable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
      WORLD_EXECUTE)
    file(CHMOD "${tree}" DIRECTORY_PERMISSIONS ${runnable})
    foreach(entry IN LISTS entries)
      string(REPLACE "\t" ";" fields "${entry}")
      list(GET fields 0 path)
      list(GET fields 1 type)
      voting_mode("${path}" "${type}" "usr/bin/" mode)
      if(mode STREQUAL "-rw-r--r--")
        file(CHMOD "${tree}/${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      else()
        file(CHMOD "${tree}/${path}" PERMISSIONS ${runnable})
      endif()
    endforeach()

    # Installed-Size in KiB, as dpkg-gencontrol counts it: each file by its
    # size, rounded up to a KiB, and each folder (the top one too) as one KiB.
    # CPack adds up the space the staged files take on disk instead, which
    # depends on the file system: 47 on ext4, where a folder takes 4 KiB, and
    # 19 on a tmpfs, for the same files.
    set(kib 1)
    foreach(entry IN LISTS installed)
      string(REPLACE "\t" ";" fields "${entry}")
      list(GET fields 1 type)
      list(GET fields 2 bytes)
      if(type STREQUAL "d")
        math(EXPR kib "${kib} + 1")
      else()
        math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
      "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    run(dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${package}")
    file(REMOVE_RECURSE "${tree}")

    # What it holds, as dpkg-deb lists it: each entry's mode, owner and size.
    execute_process(COMMAND dpkg-deb --contents "${package}" OUTPUT_VARIABLE listing
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      voting_stop("dpkg-deb could not list ${package}: ${status}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(got "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([-dlrwxsStT]+) root/root +([0-9]+) [0-9-]+ [0-9:]+ \\./(.+)$")
        list(APPEND got "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
      elseif(NOT line STREQUAL "" AND NOT line MATCHES " \\./$")
        list(APPEND got "${line}")
      endif()
    endforeach()
    list(SORT got)
    list(SORT wanted)
    voting_check_contents("${package}" "${files}" "${CPACK_VOTING_DEB_FILES}" "${got}"
      "${wanted}")
  elseif(package MATCHES "\\.zip$" AND CPACK_VOTING_HOST_UNIX)
    # In the order of the names, with the time stamps of SOURCE_DATE_EPOCH in
    # UTC, each entry's owner 0 and its mode as above; then what it holds,
    # against what was staged for it, in its one folder.
    execute_process(COMMAND perl "${CPACK_VOTING_SOURCE_DIR}/cmake/zip-normalise.pl"
      "${package}" "$ENV{SOURCE_DATE_EPOCH}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      voting_stop("zip-normalise.pl could not normalise ${package}: ${status}")
    endif()
    string(REPLACE "\n" ";" got "${listing}")
    list(REMOVE_ITEM got "")
    set(folder "${CPACK_PACKAGE_FILE_NAME}")
    voting_tree("${CPACK_TOPLEVEL_DIRECTORY}/${folder}" entries)
    # The program is the one file its owner may run.
    voting_wanted("${entries}" "voting.exe" files wanted)
    list(TRANSFORM wanted REPLACE "^([^ ]+ [0-9]+ )" "\\1${folder}/")
    voting_check_contents("${package}" "${files}" "${CPACK_VOTING_ZIP_FILES}" "${got}"
      "${wanted}")
  endif()
  unset(VOTING_PACKAGE_MADE)
endforeach()
