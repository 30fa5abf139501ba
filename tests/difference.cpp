/*
 * Compares two texts and builds a message about the first byte where they part. firstDifference
 * takes the line and column from the expected text before that byte, then gives excerpt the same
 * starting offset for both sides, so the two quoted parts begin level. Nothing is kept between
 * calls.
 */
#include "difference.hpp"

#include <algorithm>
#include <cstdio>

namespace voting_test {
namespace {

// Bytes shown before and after the first difference.
constexpr std::size_t kContext = 40;

// `text` from byte `from`, at most 2 * kContext bytes, quoted, with line breaks
// and other control bytes written as escapes.
std::string excerpt(std::string_view text, std::size_t from) {
  std::string shown = from > 0 ? "..." : "";
  shown += '"';
  // substr throws when its start lies past the end, so the start is held to the size.
  const std::string_view part = text.substr(std::min(from, text.size()), 2 * kContext);
  for (const char c : part) {
    // Where char is signed, byte 0x80 would otherwise reach snprintf as a negative int and print
    // as ffffff80.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '"' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  shown += '"';
  if (from + part.size() < text.size())
    shown += "...";
  return shown;
}

} // namespace

std::string firstDifference(std::string_view expected, std::string_view actual) {
  // With both ends given, mismatch stops at the end of the shorter text, so a strict prefix also
  // counts as a difference.
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (e == expected.end() && a == actual.end())
    return {};
  const auto at = static_cast<std::size_t>(e - expected.begin());
  const std::string_view before = expected.substr(0, at);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n') + 1; // npos + 1 is 0
  // The test keeps the unsigned subtraction from wrapping: at 100 gives 60, at 10 gives 0.
  const std::size_t from = at < kContext ? 0 : at - kContext;
  std::string what;
  if (a == actual.end())
    what = "the output stops short: ";
  else if (e == expected.end())
    what = "the output goes on too long: ";
  return what + std::to_string(expected.size()) + " bytes expected, " +
         std::to_string(actual.size()) + " written; the first difference at byte " +
         std::to_string(at) + " (line " + std::to_string(line) + ", column " +
         std::to_string(at - lineStart + 1) + ")" + "\n  expected: " + excerpt(expected, from) +
         "\n  written:  " + excerpt(actual, from);
}

} // namespace voting_test
