# CHANGELOG.md, read by the build and by the packaging: its newest version and
# date, the version that a package of the tree carries, and the same history in
# the form of a Debian changelog. The file's form is described at its top.

set(VOTING_CHANGELOG_HEADING "^## ([0-9A-Za-z.+~-]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")

# The days from 1970-01-01 to a date of the Gregorian calendar (years from 1970).
function(voting_days_since_1970 year month day out)
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

function(voting_changelog_lines file out)
  file(READ "${file}" text)
  if(text MATCHES ";")
    message(FATAL_ERROR "${file}: a semicolon, which this reader cannot keep")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The newest version, and the start of its day (UTC) in seconds since 1970; and
# whether changes stand under the heading "## Unreleased" above it.
function(voting_read_changelog file version_out epoch_out unreleased_out)
  voting_changelog_lines("${file}" lines)
  set(unreleased FALSE)
  set(in_unreleased FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "${VOTING_CHANGELOG_HEADING}")
      voting_days_since_1970(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} days)
      math(EXPR epoch "${days} * 86400")
      set(${version_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(${epoch_out} ${epoch} PARENT_SCOPE)
      set(${unreleased_out} ${unreleased} PARENT_SCOPE)
      return()
    elseif(line STREQUAL "## Unreleased")
      set(in_unreleased TRUE)
    elseif(in_unreleased AND line MATCHES "^- ")
      set(unreleased TRUE)
    endif()
  endforeach()
  message(FATAL_ERROR "${file} has no heading of the form '## VERSION (YYYY-MM-DD)'")
endfunction()

# The commit that the tree at `source_dir` is checked out at: its time in
# seconds since 1970 and the first seven digits of its hash; both empty
# without git.
#
# git refuses a tree that another user owns (sudo cpack in a user's clone):
# that is said, since the version and time stamps then differ from the
# owner's.
function(voting_commit source_dir time_out hash_out)
  execute_process(COMMAND git log -1 --format=%ct:%H
    WORKING_DIRECTORY "${source_dir}"
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_VARIABLE git_error)
  if(git_error MATCHES "dubious ownership")
    message(WARNING "git refuses to read ${source_dir}, which another user owns: its version "
      "and time stamps are taken as without git. Package it as its owner.")
  endif()
  if(git_status EQUAL 0 AND commit MATCHES "^([0-9]+):([0-9a-f]+)$")
    set(${time_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    string(SUBSTRING "${CMAKE_MATCH_2}" 0 7 hash)
    set(${hash_out} "${hash}" PARENT_SCOPE)
  else()
    set(${time_out} "" PARENT_SCOPE)
    set(${hash_out} "" PARENT_SCOPE)
  endif()
endfunction()

# The version that a package of the tree at `source_dir` carries, or an error
# that stops the packaging. A release tree is one whose newest version in
# CHANGELOG.md is project()'s and has nothing under "## Unreleased": it gives
# exactly that version. With changes under "## Unreleased" it is no release,
# and says so: VERSION+gitYYYYMMDD.HASH, the day (UTC) and hash of its commit
# (`time` and `hash`, from voting_commit), which Debian sorts after VERSION and
# before the next one (VERSION+unreleased without git). The same commit always
# gives the same version.
function(voting_package_version source_dir project_version time hash version_out error_out)
  voting_read_changelog("${source_dir}/CHANGELOG.md" newest epoch unreleased)
  set(${error_out} "" PARENT_SCOPE)
  set(${version_out} "${project_version}" PARENT_SCOPE)
  if(NOT newest STREQUAL project_version)
    string(CONCAT error "CHANGELOG.md's newest version is ${newest}, but project() says "
      "${project_version}: give the new version its entry there")
    set(${error_out} "${error}" PARENT_SCOPE)
  elseif(unreleased)
    if(hash STREQUAL "")
      set(${version_out} "${project_version}+unreleased" PARENT_SCOPE)
    else()
      voting_date_of(${time} "%Y%m%d" day)
      set(${version_out} "${project_version}+git${day}.${hash}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# A time in seconds since 1970 as `format` gives it, in UTC.
function(voting_date_of seconds format out)
  set(had_epoch FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(had_epoch TRUE)
    set(saved "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${seconds}") # string(TIMESTAMP) then gives that time
  string(TIMESTAMP date "${format}" UTC)
  if(had_epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# Writes the whole history as a Debian changelog of package `package`, each
# version signed by `maintainer` ("Name <address>") at the start of its day.
# A `version` that is no release (voting_package_version) comes first, with
# the changes under "## Unreleased", as UNRELEASED (Debian's word for a version
# not yet released), signed at `seconds`, the time of its commit.
function(voting_debian_changelog file package maintainer version seconds out_file)
  voting_changelog_lines("${file}" lines)
  set(result "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "## Unreleased" AND version MATCHES "\\+")
      string(APPEND result "${package} (${version}) UNRELEASED; urgency=medium\n\n")
      voting_date_of(${seconds} "%a, %d %b %Y %H:%M:%S +0000" signed)
      set(trailer "\n -- ${maintainer}  ${signed}\n\n")
    elseif(line MATCHES "${VOTING_CHANGELOG_HEADING}")
      string(APPEND result "${trailer}${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      voting_days_since_1970(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} days)
      math(EXPR start_of_day "${days} * 86400")
      voting_date_of(${start_of_day} "%a, %d %b %Y %H:%M:%S +0000" signed)
      set(trailer "\n -- ${maintainer}  ${signed}\n\n")
    elseif(trailer STREQUAL "")
      # The introduction, and in a release the empty "## Unreleased".
    elseif(line MATCHES "^- (.*)$")
      string(APPEND result "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND result "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${file}: a line that is no heading, item or part of one: ${line}")
    endif()
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE "${out_file}" "${result}${trailer}")
endfunction()
