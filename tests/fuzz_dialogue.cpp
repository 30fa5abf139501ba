// libFuzzer target: the whole dialogue, on arbitrary bytes as standard input.
//
// The program's source is compiled into this file with its entry point renamed,
// so each input runs the real code in-process, from a fresh start. Standard input
// and output are in-memory files. For every input the transcript must parse as
// the program's own texts in an order the menu allows, and every count report
// must add up to the ballots accepted before it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "process.hpp"
#include "texts.hpp"

#define main votingMain
#include "../src/voting.cpp"
#undef main

// The harness's own names, apart from the program's.
namespace harness {

using voting_test::kBallot;
using voting_test::kLeaderHeading;
using voting_test::kMenu;
using voting_test::kThanks;

// The count report's labels in ballot order; the first four are the candidates.
constexpr std::string_view kLabels[] = {"Tomas Vern", "Petra Solvangen", "Ugo Tamm",
                                        "Gerwin Pemsley", "Spoiled Votes"};

[[noreturn]] void violated(const char *rule, std::string_view rest) {
  std::fprintf(stderr, "transcript breaks a rule: %s\nat: \"%.*s\"\n", rule,
               static_cast<int>(std::min<std::size_t>(rest.size(), 120)), rest.data());
  std::abort();
}

// Walks a transcript from the start, text by text.
class Transcript {
public:
  explicit Transcript(std::string_view text) : rest_(text) {}

  void check() {
    expect(kMenu, "every transcript starts with the menu");
    for (;;) {
      if (rest_.empty() || rest_ == "\n")
        return; // chose 0, or met the end of input at the menu
      if (take(voting_test::kInvalid)) {
      } else if (take(kBallot)) {
        ballot();
      } else if (take(voting_test::kReportHeading)) {
        countReport();
      } else if (take(kLeaderHeading)) {
        leader();
      } else {
        violated("after the menu comes an action, or the end", rest_);
      }
      expect(kMenu, "every action returns to the menu");
    }
  }

private:
  bool take(std::string_view text) {
    if (rest_.substr(0, text.size()) != text)
      return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  void expect(std::string_view text, const char *rule) {
    if (!take(text))
      violated(rule, rest_);
  }

  void ballot() {
    if (take(kThanks)) {
      ++accepted_;
      countsKnown_ = false;
    } else if (take(voting_test::kWrong) || take(voting_test::kLimit)) {
      expect(kThanks, "a refused ballot is thanked too");
    } else if (rest_ != kMenu && rest_ != kMenu + "\n") {
      violated("a ballot without thanks only at the end of input", rest_);
    }
  }

  std::int64_t count() {
    std::size_t digits = 0;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9')
      ++digits;
    if (digits == 0 || digits > 10 || (digits > 1 && rest_[0] == '0'))
      violated("a count is a plain decimal number", rest_);
    const std::int64_t value = std::stoll(std::string(rest_.substr(0, digits)));
    rest_.remove_prefix(digits);
    return value;
  }

  void countReport() {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < 5; ++i) {
      expect("\n ", "a count line starts on a line of its own");
      expect(kLabels[i], "count lines come in ballot order");
      expect(" - ", "a label and its count are joined by a dash");
      const std::int64_t value = count();
      expect(" ", "a count line ends with a blank");
      if (value < last_[i])
        violated("a count never goes down", rest_);
      last_[i] = value;
      total += value;
    }
    if (total != accepted_)
      violated("the counts add up to the ballots accepted", rest_);
    countsKnown_ = true;
  }

  void leader() {
    // Checked when the counts are known: no ballot accepted since the last report.
    int expected = -1;
    for (int i = 0; i < 4; ++i) {
      bool leads = true;
      for (int j = 0; j < 4; ++j)
        leads = leads && (i == j || last_[i] > last_[j]);
      if (leads)
        expected = i;
    }
    for (int i = 0; i < 4; ++i) {
      if (take("[" + std::string(kLabels[i]) + "]")) {
        if (countsKnown_ && expected != i)
          violated("the leader has strictly the most votes", rest_);
        return;
      }
    }
    expect(voting_test::kNoWinWarning, "a leader or the no-win warning");
    if (countsKnown_ && expected != -1)
      violated("no-win only when no candidate has strictly the most votes", rest_);
  }

  std::string_view rest_;
  std::int64_t accepted_ = 0;
  std::int64_t last_[5] = {}; // the counts of the last report; all zero at the start
  bool countsKnown_ = true;   // no ballot accepted since the last report
};

// Standard input and output become in-memory files for the whole run.
int openStreams() {
  if (dup2(voting_test::memoryFile(), STDIN_FILENO) < 0 ||
      dup2(voting_test::memoryFile(), STDOUT_FILENO) < 0) {
    std::perror("fuzz set-up");
    std::abort();
  }
  return 0;
}

} // namespace harness

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const int ready = harness::openStreams();
  (void)ready;

  // A fresh process, as far as the program can tell.
  if (ftruncate(STDIN_FILENO, 0) != 0 ||
      pwrite(STDIN_FILENO, data, size, 0) != static_cast<ssize_t>(size) ||
      lseek(STDIN_FILENO, 0, SEEK_SET) != 0 || ftruncate(STDOUT_FILENO, 0) != 0 ||
      lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) {
    std::perror("fuzz input");
    std::abort();
  }
  // All of the program's state, buffer contents included, so that an input that
  // fails here fails again when it is run alone.
  votesCount1 = votesCount2 = votesCount3 = votesCount4 = spoiledtvotes = 0;
  in = {};
  out = {};

  if (votingMain() != 0)
    harness::violated("the dialogue ends with status 0", "");
  harness::Transcript(voting_test::contentsOf(STDOUT_FILENO)).check();
  return 0;
}
