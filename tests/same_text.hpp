// A whole-output comparison for the GoogleTest suites, which reports where the
// texts first differ (difference.hpp) instead of printing both, or a line diff
// whose cost grows with the square of their length.
#pragma once

#include "difference.hpp"

#include <gtest/gtest.h>

namespace voting_test {

inline testing::AssertionResult sameText(std::string_view expected, std::string_view actual) {
  const std::string difference = firstDifference(expected, actual);
  if (difference.empty())
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << difference;
}

} // namespace voting_test
