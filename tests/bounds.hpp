// The bounds that tests hold a measure to (a time, a count of system calls), and
// the figure that each met in this run, kept where a reader can see them: as a
// property of the test, "bound_NAME" = "FIGURE BOUND UNIT", which the suites'
// JSON output carries (--gtest_output=json:FILE). tests/margins.pl lists them,
// with how far apart they lie.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace voting_test {

inline void recordBound(const std::string &name, long figure, long bound, const std::string &unit) {
  testing::Test::RecordProperty("bound_" + name,
                                std::to_string(figure) + " " + std::to_string(bound) + " " + unit);
}

// Of a measure over several cases, the figure that came nearest its bound.
class Nearest {
public:
  void take(long figure, long bound) {
    // figure / bound > figure_ / bound_, without a division
    if (bound_ == 0 || figure * bound_ > figure_ * bound) {
      figure_ = figure;
      bound_ = bound;
    }
  }
  void record(const std::string &name, const std::string &unit) const {
    recordBound(name, figure_, bound_, unit);
  }
  long figure() const { return figure_; }
  long bound() const { return bound_; }

private:
  long figure_ = 0;
  long bound_ = 0;
};

} // namespace voting_test
