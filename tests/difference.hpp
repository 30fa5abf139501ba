// Where two texts first differ, told so that a person can find it: the byte, its
// line and column, and a short excerpt of each side. Made in one pass and of a
// bounded length however long the texts, so that a failing comparison of
// megabytes of output says where it fails, at once, in little memory.
#pragma once

#include <string>
#include <string_view>

namespace voting_test {

// Empty when the two are the same.
std::string firstDifference(std::string_view expected, std::string_view actual);

} // namespace voting_test
