// libFuzzer target: the whole dialogue, on arbitrary bytes as standard input.
//
// The program's source is compiled into this file with its entry point renamed,
// so each input runs the real code in-process, from a fresh start. Standard input
// and output are in-memory files. For every input, the program's whole output and
// its exit status must be those of a small model of the dialogue below.

#include <algorithm>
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

namespace texts = voting_test;

// ---- The model ---------------------------------------------------------------

// What the program must do, written plainly from the rules in the README. It
// holds the whole input as one string, and shares nothing with the program's
// reading or buffering: it only says what must be written and how it must end.
class Model {
public:
  explicit Model(std::string_view input) : input_(input) {}

  // The whole output. Input that can be read ends with exit status 0, as this
  // harness's always can.
  std::string run() {
    for (;;) {
      output_ += texts::kMenu;
      long long choice = 0;
      const Answer answer = next(choice);
      if (answer == Answer::end) {
        output_ += "\n";
        return output_;
      }
      if (answer == Answer::notANumber) {
        output_ += texts::kInvalid;
        dropLine();
      } else if (choice == 0) {
        dropCharacter();
        return output_;
      } else if (choice == 1) {
        ballot();
      } else if (choice == 2) {
        output_ += texts::report(counts_[0], counts_[1], counts_[2], counts_[3], counts_[4]);
      } else if (choice == 3) {
        leader();
      } else {
        output_ += texts::kInvalid;
      }
    }
  }

private:
  enum class Answer { number, notANumber, end };

  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  static bool isDigit(char c) { return '0' <= c && c <= '9'; }

  // Blanks skipped, an optional sign, then digits; the number is held within 32
  // bits. The character after it stays unread.
  Answer next(long long &value) {
    while (at_ < input_.size() && isBlank(input_[at_]))
      ++at_;
    if (at_ == input_.size())
      return Answer::end;
    bool negative = false;
    if (input_[at_] == '+' || input_[at_] == '-') {
      negative = input_[at_] == '-';
      ++at_;
    }
    if (at_ == input_.size() || !isDigit(input_[at_]))
      return Answer::notANumber;
    long long magnitude = 0;
    for (; at_ < input_.size() && isDigit(input_[at_]); ++at_) {
      magnitude = magnitude * 10 + (input_[at_] - '0');
      magnitude = std::min(magnitude, 1LL << 32); // far beyond 32 bits already
    }
    value = negative ? std::max(-magnitude, -2147483648LL) : std::min(magnitude, 2147483647LL);
    return Answer::number;
  }

  void dropCharacter() {
    if (at_ < input_.size())
      ++at_;
  }

  void dropLine() {
    const std::size_t lineBreak = input_.find('\n', at_);
    at_ = lineBreak == std::string_view::npos ? input_.size() : lineBreak + 1;
  }

  void ballot() {
    output_ += texts::kBallot;
    long long choice = 0;
    const Answer answer = next(choice);
    if (answer == Answer::end)
      return;
    if (answer == Answer::number && 1 <= choice && choice <= 5) {
      long long &count = counts_[choice - 1];
      if (count == 2147483647)
        output_ += texts::kLimit;
      else
        ++count;
    } else {
      output_ += texts::kWrong;
      if (answer == Answer::notANumber)
        dropLine();
      else
        dropCharacter();
    }
    output_ += texts::kThanks;
  }

  void leader() {
    static const char *const kNames[] = {"Tomas Vern", "Petra Solvangen", "Ugo Tamm",
                                         "Gerwin Pemsley"};
    for (int candidate = 0; candidate < 4; ++candidate) {
      bool ahead = true;
      for (int other = 0; other < 4; ++other) {
        if (other != candidate && counts_[candidate] <= counts_[other])
          ahead = false;
      }
      if (ahead) {
        output_ += texts::leader(kNames[candidate]);
        return;
      }
    }
    output_ += texts::kNoWin;
  }

  std::string_view input_;
  std::size_t at_ = 0;
  long long counts_[5] = {}; // ballot numbers 1 to 5
  std::string output_;
};

// ---- The comparison ----------------------------------------------------------

[[noreturn]] void differs(const std::string &expected, const std::string &actual, int status) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
    ++at;
  const std::size_t from = at < 60 ? 0 : at - 60;
  const auto excerpt = [from](const std::string &text) {
    std::string shown;
    for (const char c : text.substr(std::min(from, text.size()), 120)) {
      if (c == '\n')
        shown += "\\n";
      else
        shown += c;
    }
    return shown;
  };
  std::fprintf(stderr,
               "the program differs from the model\n"
               "exit status: expected 0, got %d\n"
               "output: %zu bytes expected, %zu written, the first %zu alike\n"
               "expected from byte %zu: \"%s\"\n"
               "written from byte %zu:  \"%s\"\n",
               status, expected.size(), actual.size(), at, from, excerpt(expected).c_str(), from,
               excerpt(actual).c_str());
  std::abort();
}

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

  const int status = votingMain();
  const std::string actual = voting_test::contentsOf(STDOUT_FILENO);
  const std::string expected = harness::Model({reinterpret_cast<const char *>(data), size}).run();
  if (actual != expected || status != 0)
    harness::differs(expected, actual, status);
  return 0;
}
