# CHANGELOG.md, read by the build and by the packaging: its newest version and
# date, and the same history in the form of a Debian changelog. The file's form
# is described at its top.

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

# The newest version, and the start of its day (UTC) in seconds since 1970.
function(voting_read_changelog file version_out epoch_out)
  voting_changelog_lines("${file}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "${VOTING_CHANGELOG_HEADING}")
      voting_days_since_1970(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} days)
      math(EXPR epoch "${days} * 86400")
      set(${version_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(${epoch_out} ${epoch} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${file} has no heading of the form '## VERSION (YYYY-MM-DD)'")
endfunction()

# Writes the whole history as a Debian changelog of package `package`, each
# version signed by `maintainer` ("Name <address>") at the start of its day.
function(voting_debian_changelog file package maintainer out_file)
  set(weekdays Thu Fri Sat Sun Mon Tue Wed) # 1970-01-01 was a Thursday
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  voting_changelog_lines("${file}" lines)
  set(result "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${VOTING_CHANGELOG_HEADING}")
      string(APPEND result "${trailer}${package} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
      voting_days_since_1970(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} days)
      math(EXPR weekday "${days} % 7")
      list(GET weekdays ${weekday} weekday_name)
      math(EXPR month_index "${CMAKE_MATCH_3} - 1")
      list(GET months ${month_index} month_name)
      set(trailer "\n -- ${maintainer}  ${weekday_name}, ${CMAKE_MATCH_4} ${month_name} ${CMAKE_MATCH_2} 00:00:00 +0000\n\n")
    elseif(trailer STREQUAL "")
      # The introduction, before the first version.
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
