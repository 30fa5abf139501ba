/*
 * Works out the complete output expected for one input. run prints the menu, reads a number
 * through next and acts on it until a 0 or the end of input. The methods share one read position,
 * the counts and the growing output, so how much each answer consumes decides what the following
 * one sees.
 */
#include "fuzz_model.hpp"

#include "texts.hpp"

#include <algorithm>

namespace voting_model {
namespace {

namespace texts = voting_test;

// What the program must do, written plainly. It holds the whole input as one
// string, and shares nothing with the program's reading or buffering: it only
// says what must be written.
class Model {
public:
  explicit Model(std::string_view input) : input_(input) {}

  std::string run() {
    for (;;) {
      output_ += texts::kMenu;
      long long choice = 0;
      const Answer answer = next(choice);
      if (answer == Answer::end) {
        output_ += "\n";
        return output_;
      }
      // The offending character is still unread; without dropping the line, next would stop at it
      // again for ever.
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
        // Nothing is dropped here, so the rest of the line answers the next menu: "7 1" gives the
        // invalid text, then opens a ballot.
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
    // A sign is already consumed by now, so "+x" leaves the position at x.
    if (at_ == input_.size() || !isDigit(input_[at_]))
      return Answer::notANumber;
    long long magnitude = 0;
    for (; at_ < input_.size() && isDigit(input_[at_]); ++at_) {
      magnitude = magnitude * 10 + (input_[at_] - '0');
      // Capping at every digit keeps the next multiplication within long long, however many digits
      // follow.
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
    // No thanks are written here; run prints the menu once more, meets the end again and closes
    // with a line break.
    if (answer == Answer::end)
      return;
    if (answer == Answer::number && 1 <= choice && choice <= 5) {
      long long &count = counts_[choice - 1];
      if (count == 2147483647)
        output_ += texts::kLimit;
      else
        ++count;
    } else {
      // An out-of-range number loses just the one character after it, while a non-number loses its
      // whole line.
      output_ += texts::kWrong;
      if (answer == Answer::notANumber)
        dropLine();
      else
        dropCharacter();
    }
    output_ += texts::kThanks;
  }

  void leader() {
    for (int candidate = 0; candidate < 4; ++candidate) {
      bool ahead = true;
      for (int other = 0; other < 4; ++other) {
        // A tie blocks both sides: counts 3, 3, 1, 0 give no leader, nor do four zeros. The fifth
        // count is never compared.
        if (other != candidate && counts_[candidate] <= counts_[other])
          ahead = false;
      }
      if (ahead) {
        output_ += texts::leader(texts::kCandidates[candidate]);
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

} // namespace

std::string dialogue(std::string_view input) {
  // Each call starts a new Model with zero counts. It only views the input, which must outlive the
  // call; the returned string owns its bytes.
  return Model(input).run();
}

} // namespace voting_model
