// Whole sessions: what is typed, the exact output and the exit status.
#include "bounds.hpp"
#include "process.hpp"
#include "same_text.hpp"
#include "target.hpp"
#include "texts.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <iostream>
#include <limits>
#include <ostream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace voting_test {
namespace {

using namespace std::string_literals;

const std::string M = kMenu; // short, since nearly every row repeats it
constexpr std::size_t kLongLine = 8 * 1024 * 1024;
const std::string kAlmostABlock = repeat("line\n", 13107); // 65,535 bytes, one short of a block
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct Session {
  std::string name;
  std::string input;
  std::string output;
  std::vector<std::string> presets = {}; // counters set before the first prompt
  std::string windowsOutput = {};        // where Windows differs, and then only there
  // What the file of input still holds for its next reader once the program has
  // ended: all it did not take. On Windows the C runtime's text mode leaves the
  // file where its last read of a block ended, most often at the end of the file.
  std::string rest = {};
  std::string windowsRest = {};
  std::uint64_t inputAt = 0; // where in its file the input starts
};

void PrintTo(const Session &session, std::ostream *os) {
  *os << session.name;
}

std::string ballots(int number, int times) {
  return repeat("1\n" + std::to_string(number) + "\n", static_cast<std::size_t>(times));
}

// On Windows, Ctrl-Z (0x1A) is the end of input; elsewhere it is a byte like any other.
Session withCtrlZ(std::string name, std::string input, std::string output,
                  std::string windowsOutput) {
  return {std::move(name), std::move(input), std::move(output), {}, std::move(windowsOutput)};
}

// Ends on 0 with more in the file, left for whoever reads it next.
Session leaving(std::string name, std::string input, std::string output, std::string rest,
                std::string windowsRest = {}) {
  Session session{std::move(name), std::move(input), std::move(output)};
  session.rest = std::move(rest);
  session.windowsRest = std::move(windowsRest);
  return session;
}

// The same, with the input that far into its file.
Session leavingAt(std::string name, std::uint64_t at, std::string input, std::string output,
                  std::string rest) {
  Session session = leaving(std::move(name), std::move(input), std::move(output), std::move(rest));
  session.inputAt = at;
  return session;
}

// Counters preset to v1..v4 and a leader query: who, if anyone, leads.
Session leaderFrom(std::string name, std::vector<std::string> presets, std::string expected) {
  return {std::move(name), "3\n0\n", M + expected + M, std::move(presets)};
}

// The leader query for the four candidates' preset counts `v`: the one with
// strictly the most votes leads, or nobody does. Named by the counts.
Session leaderOf(const std::array<int, 4> &v) {
  std::vector<std::string> presets;
  std::string name = "leader";
  for (std::size_t i = 0; i < v.size(); ++i) {
    presets.push_back("votesCount" + std::to_string(i + 1) + "=" + std::to_string(v[i]));
    name += (v[i] < 0 ? "_m" : "_") + std::to_string(std::abs(v[i]));
  }
  const auto top = std::max_element(v.begin(), v.end());
  const bool alone = std::count(v.begin(), v.end(), *top) == 1;
  return leaderFrom(name, std::move(presets),
                    alone ? leader(kCandidates[top - v.begin()]) : kNoWin);
}

// Every order of four different counts, so that each of the twelve comparisons
// decides some row; every place of the highest count shared by two, by three and
// by all four candidates, and of a lead over three who share the next count.
// Then, at each place in turn, a count that a narrower or an unsigned comparison
// would misread: 65537, which cut to 16 bits is 1, must lead over 2, 1 and 0;
// and -1 must not lead over 1 and 0, which as an unsigned number it would.
std::vector<Session> leaderRows() {
  std::vector<Session> rows;
  for (std::array<int, 4> counts :
       {std::array<int, 4>{0, 1, 2, 3}, {0, 1, 2, 2}, {0, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 1, 1}}) {
    do {
      rows.push_back(leaderOf(counts));
    } while (std::next_permutation(counts.begin(), counts.end()));
  }
  for (std::array<int, 4> counts : {std::array<int, 4>{65537, 2, 1, 0}, {-1, 1, 0, 0}}) {
    for (std::size_t place = 0; place < counts.size(); ++place) {
      rows.push_back(leaderOf(counts));
      std::rotate(counts.rbegin(), counts.rbegin() + 1, counts.rend()); // each one place on
    }
  }
  return rows;
}

const Session kHandWritten[] = {
    // The main menu.
    {"sample_session", "1\n3\n2\n3\n0\n",
     M + kVoted + M + report(0, 0, 1, 0, 0) + M + leader("Ugo Tamm") + M},
    {"exit_at_first_prompt", "0\n", M},
    {"unoffered_numbers", "4\n-1\n0\n", M + kInvalid + M + kInvalid + M},
    {"unoffered_number_keeps_the_next_character", "4x\n0\n", M + kInvalid + M + kInvalid + M},
    // An offered answer with more on its line: the rest is read at the next
    // prompt, whatever it is.
    {"offered_number_with_more_on_its_line", "3-1\n3x\n0\n",
     M + kNoWin + M + kInvalid + M + kNoWin + M + kInvalid + M},
    {"report_before_any_vote", "2\n0\n", M + report(0, 0, 0, 0, 0) + M},
    {"plus_sign", "+3\n+0\n", M + kNoWin + M},
    {"minus_zero_is_zero", "-0\n", M},
    {"leading_zeros", "0002\n000\n", M + report(0, 0, 0, 0, 0) + M},
    // Each digit weighs by its place: none of these is 1, 2 or 3.
    {"numbers_of_two_and_more_digits", "12\n21\n30\n100\n0\n", M + repeat(kInvalid + M, 4)},
    // The characters next to the digits end a number; they are not digits.
    {"colon_and_slash_after_a_number", "2:\n2/\n0\n",
     M + report(0, 0, 0, 0, 0) + M + kInvalid + M + report(0, 0, 0, 0, 0) + M + kInvalid + M},
    {"answers_typed_ahead_on_one_line", "1 3 2 0\n", M + kVoted + M + report(0, 0, 1, 0, 0) + M},
    {"blank_lines_are_skipped", "\n\n   \n\t2\n0\n", M + report(0, 0, 0, 0, 0) + M},
    // After "0\r" the line feed of the line end is left.
    leaving("every_kind_of_white_space", " \t\r\v\f2\r\n0\r\n", M + report(0, 0, 0, 0, 0) + M,
            "\n"),
    {"unoffered_number_then_the_end", "4", M + kInvalid + M + "\n"},

    // After 0 the program drops one character and leaves the rest of a file.
    leaving("rest_of_the_file_after_0", "2\n0\nrest\n", M + report(0, 0, 0, 0, 0) + M, "rest\n"),
    leaving("rest_of_the_line_after_0", "0 tail\n", M, "tail\n"),
    leaving("carriage_return_after_0", "0\rtail\n", M, "tail\n"),
    leaving("next_line_after_answers_typed_ahead", "1 3 2 0\nnext line\n",
            M + kVoted + M + report(0, 0, 1, 0, 0) + M, "next line\n"),
    leaving("rest_after_a_rejected_ballot", "1\n9\n0\nafter a rejected ballot\n", M + kRejected + M,
            "after a rejected ballot\n"),
    leaving("rest_after_0_beyond_the_first_block", std::string(70000, '\n') + "0\na line\n", M,
            "a line\n"),
    // Not only white space: whatever comes after the 0.
    leaving("letter_after_0", "0x\nmore\n", M, "\nmore\n"),
    // The character after the 0 comes with the next block.
    leaving("0_as_the_last_byte_of_a_block", std::string(kReadSize - 1, '\n') + "0\nthe rest\n", M,
            "the rest\n"),
    // Nearly a whole block left in the buffer, then more of the file: 65,534 bytes
    // to give back. On Windows the first read took 65,536 bytes of the file.
    leaving("rest_of_nearly_a_block_after_0", "0\n" + kAlmostABlock, M, kAlmostABlock,
            kAlmostABlock.substr(kReadSize - 2)),
    // Far into a large file: an offset kept in 32 bits would go wrong past 2 GiB
    // (a signed one) and past 4 GiB (any).
    leavingAt("rest_after_0_past_2_GiB", 2 * kGiB + 1, "2\n0\nrest\n",
              M + report(0, 0, 0, 0, 0) + M, "rest\n"),
    leavingAt("rest_after_0_past_4_GiB", 4 * kGiB + kGiB / 2, "0 rest\n", M, "rest\n"),

    // Not a number at the menu: the rest of its line is dropped.
    {"word_at_menu_drops_its_line", "abc 2 1\n0\n", M + kInvalid + M},
    {"letters_after_a_number", "2x 1\n0\n", M + report(0, 0, 0, 0, 0) + M + kInvalid + M},
    {"signs_without_digits", "+\n-\n- 2\n+-1\n0\n", M + repeat(kInvalid + M, 4)},
    {"control_and_high_bytes", "\x01\xff\0 3\n0\n"s, M + kInvalid + M},
    // Bytes from 0x80 whose low seven bits are a digit, a sign or white space
    // are none of these: each of these lines is a word.
    {"high_bytes_are_not_digits_or_blanks", "\xb3\n\xa0\xb2\n\xab\xb1\n\x8a\xb0\n0\n",
     M + repeat(kInvalid + M, 4)},
    {"high_bytes_at_ballot", "1\n\xb4\n1\n\xa0\xb2\n2\n0\n",
     M + kRejected + M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    {"high_byte_first_is_not_the_end", "\xff 2\n0\n", M + kInvalid + M},
    {"nul_first_is_not_white_space", "\0 2\n0\n"s, M + kInvalid + M},
    // The line ends in a later, shorter read than the one before it, whose stale
    // bytes (line breaks) lie just beyond the new end.
    {"word_across_a_shorter_read", std::string(kReadSize - 3, '\n') + "abcdef",
     M + kInvalid + M + "\n"},
    {"word_at_end_of_input", "x", M + kInvalid + M + "\n"},
    // A line longer than a page whose break comes well inside the block read:
    // the answers after it, and the rest of the file, are all there.
    leaving("long_word_line_ended_inside_a_block", std::string(5000, 'x') + "\n2\n0\nrest\n",
            M + kInvalid + M + report(0, 0, 0, 0, 0) + M, "rest\n"),
    // Only a line feed ends the line: answers after a word, apart by carriage
    // returns alone, go with it.
    {"carriage_returns_do_not_end_a_dropped_line", "x\r2\r1\n0\n", M + kInvalid + M},
    // A sign as the last byte of a read: its digits come with the next one.
    {"sign_as_the_last_byte_of_a_read", std::string(kReadSize - 1, '\n') + "+2\n0\n",
     M + report(0, 0, 0, 0, 0) + M},

    // Not a number at the ballot: the line is dropped and the ballot thanked.
    // A negative ballot is no ballot number, whatever its digits.
    {"negative_ballot", "1\n-5\n1\n-1\n2\n0\n",
     M + kRejected + M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    {"word_at_ballot", "1\nabc 2\n2\n0\n", M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    {"sign_alone_at_ballot", "1\n+\n0\n", M + kRejected + M},
    {"word_at_ballot_then_end", "1\nabc", M + kRejected + M + "\n"},

    // Numbers beyond 32 bits are read whole and never wrap round to an answer.
    {"huge_numbers_at_menu",
     "4294967297\n4294967296\n-4294967296\n4294967298\n99999999999999999999999\n0\n",
     M + repeat(kInvalid + M, 5)},
    {"largest_and_smallest_numbers", "2147483647\n-2147483648\n2147483648\n-2147483649\n0\n",
     M + repeat(kInvalid + M, 4)},
    {"huge_numbers_at_ballot", "1\n4294967297\n1\n4294967298 2\n0\n",
     M + kRejected + M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    // Nor are they taken by their low 16 bits: 65536 would be 0, 65537 a vote.
    {"numbers_near_2_to_the_16_at_menu", "65536\n65537\n65538\n65539\n-65535\n0\n",
     M + repeat(kInvalid + M, 5)},
    {"numbers_near_2_to_the_16_at_ballot", "1\n65537\n1\n65541\n1\n65535\n2\n0\n",
     M + repeat(kRejected + M, 3) + report(0, 0, 0, 0, 0) + M},
    {"smallest_numbers_at_ballot", "1\n-2147483648\n1\n-2147483649\n2\n0\n",
     M + repeat(kRejected + M, 2) + report(0, 0, 0, 0, 0) + M},
    {"number_of_a_million_digits", "1\n" + std::string(1000000, '1') + "\n2\n0\n",
     M + kRejected + M + report(0, 0, 0, 0, 0) + M},

    // End of input.
    {"empty_input", "", M + "\n"},
    {"only_white_space", " \n\t\n", M + "\n"},
    {"end_at_ballot", "1\n", M + kBallot + M + "\n"},
    {"end_at_ballot_without_line_break", "1", M + kBallot + M + "\n"},
    {"end_after_rejected_number", "1\n7", M + kRejected + M + "\n"},
    {"end_after_answer_without_line_break", "2", M + report(0, 0, 0, 0, 0) + M + "\n"},
    {"zero_without_line_break", "0", M},
    {"end_after_sign", "+", M + kInvalid + M + "\n"},

    // The ballot.
    {"numbers_of_two_digits_at_ballot", "1\n10\n1\n23\n2\n0\n",
     M + kRejected + M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    {"each_count_on_its_own_line",
     ballots(1, 1) + ballots(2, 2) + ballots(3, 3) + ballots(4, 4) + ballots(5, 5) + "2\n0\n",
     M + repeat(kVoted + M, 15) + report(1, 2, 3, 4, 5) + M},
    {"none_of_these_is_spoiled", "1\n5\n2\n3\n0\n",
     M + kVoted + M + report(0, 0, 0, 0, 1) + M + kNoWin + M},
    {"rejected_numbers", "1\n0\n1\n-3\n1\n6\n2\n0\n",
     M + repeat(kRejected + M, 3) + report(0, 0, 0, 0, 0) + M},
    {"rejected_then_typed_ahead", "1\n7 2\n0\n", M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    {"accepted_then_typed_ahead", "1\n2 1\n4\n2\n0\n",
     M + kVoted + M + kVoted + M + report(0, 1, 0, 1, 0) + M},
    {"rejection_drops_one_character", "1\n6xx\n0\n", M + kRejected + M + kInvalid + M},
    {"rejection_drops_the_next_character", "1\n6x2\n0\n",
     M + kRejected + M + report(0, 0, 0, 0, 0) + M},
    {"rejected_0_drops_the_next_character", "1\n0x\n0\n", M + kRejected + M},
    {"rejection_drops_a_carriage_return", "1\n7\r2\n0\n",
     M + kRejected + M + report(0, 0, 0, 0, 0) + M},

    // The leader, from typed ballots.
    {"no_votes_no_leader", "3\n0\n", M + kNoWin + M},
    {"shared_highest_count", ballots(1, 2) + ballots(2, 2) + ballots(3, 1) + "3\n0\n",
     M + repeat(kVoted + M, 5) + kNoWin + M},
    {"single_vote_leads", "1\n4\n3\n0\n", M + kVoted + M + leader("Gerwin Pemsley") + M},
    {"spoiled_votes_never_block_a_leader", ballots(5, 10) + ballots(2, 1) + "3\n0\n",
     M + repeat(kVoted + M, 11) + leader("Petra Solvangen") + M},
    {"only_spoiled_votes", ballots(5, 3) + "3\n0\n", M + repeat(kVoted + M, 3) + kNoWin + M},

    // The leader, from preset counts at the largest value (leaderRows() has the rest).
    leaderFrom("largest_counts", {"votesCount3=2147483647", "votesCount2=2147483646"},
               leader("Ugo Tamm")),
    leaderFrom("full_spoiled_count", {"votesCount1=1", "spoiledtvotes=2147483647"},
               leader("Tomas Vern")),

    // Every digit, in every count, in the report.
    {"every_digit_in_the_counts",
     "2\n0\n",
     M + report(1234567890, 9, -9, 909, 2147483647) + M,
     {"votesCount1=1234567890", "votesCount2=9", "votesCount3=-9", "votesCount4=909",
      "spoiledtvotes=2147483647"}},

    // A full counter refuses the vote and keeps its value.
    {"full_counter_refuses_vote",
     "1\n1\n2\n0\n",
     M + kBallot + kLimit + kThanks + M + report(INT32_MAX, 0, 0, 0, 0) + M,
     {"votesCount1=2147483647"}},
    // A refused vote is not a rejected number: nothing after it is dropped.
    {"refused_vote_keeps_the_next_character",
     "1\n1x\n0\n",
     M + kBallot + kLimit + kThanks + M + kInvalid + M,
     {"votesCount1=2147483647"}},
    {"full_spoiled_counter",
     "1\n5\n1\n2\n2\n0\n",
     M + kBallot + kLimit + kThanks + M + kVoted + M + report(0, 1, 0, 0, INT32_MAX) + M,
     {"spoiledtvotes=2147483647"}},
    {"counter_reaches_its_limit",
     "1\n3\n1\n3\n2\n0\n",
     M + kVoted + M + kBallot + kLimit + kThanks + M + report(0, 0, INT32_MAX, 0, 0) + M,
     {"votesCount3=2147483646"}},

    // Line ends as Windows writes them, and its end-of-input byte.
    leaving("windows_line_ends", "1\r\n3\r\n2\r\n0\r\n", M + kVoted + M + report(0, 0, 1, 0, 0) + M,
            "\n"),
    leaving("windows_line_end_after_rejected_number", "1\r\n6\r\n2\r\n0\r\n",
            M + kRejected + M + report(0, 0, 0, 0, 0) + M, "\n"),
    withCtrlZ("ctrl_z_at_menu",
              "2\n\x1a"
              "1\n0\n",
              M + report(0, 0, 0, 0, 0) + M + kInvalid + M, M + report(0, 0, 0, 0, 0) + M + "\n"),
    withCtrlZ("ctrl_z_at_ballot",
              "1\n\x1a"
              "3\n0\n",
              M + kRejected + M, M + kBallot + M + "\n"),

    // More than a whole output block between two reads of input.
    {"many_reports_from_one_read", repeat("2\n", 300) + "0\n",
     M + repeat(report(0, 0, 0, 0, 0) + M, 300)},

    // Long lines are taken in passing, whatever they hold.
    {"long_line_of_digits", std::string(kLongLine, '9') + "\n0\n", M + kInvalid + M},
    {"long_line_of_letters", std::string(kLongLine, 'a') + "\n0\n", M + kInvalid + M},
    {"long_line_of_blanks", std::string(kLongLine, ' ') + "0\n", M},
};

std::vector<Session> sessions() {
  std::vector<Session> all(std::begin(kHandWritten), std::end(kHandWritten));
  for (Session &row : leaderRows())
    all.push_back(std::move(row));
  return all;
}

// The target is made ready once, before the first test: where it cannot be (a
// launcher that is not installed, a folder without the program), that is said
// once, and no test runs.
class TargetReady : public testing::Environment {
public:
  void SetUp() override {
    try {
      sessionTarget();
    } catch (const std::exception &failure) {
      FAIL() << failure.what();
    }
  }
};
[[maybe_unused]] testing::Environment *const kTargetReady =
    testing::AddGlobalTestEnvironment(new TargetReady);

class Dialogue : public testing::TestWithParam<Session> {};

TEST_P(Dialogue, WritesExactlyTheExpectedOutput) {
  const Session &session = GetParam();
  const Target &target = sessionTarget();
  Command command = session.presets.empty() ? target.program : target.presetProgram;
  command.args.insert(command.args.end(), session.presets.begin(), session.presets.end());
  const std::string &output =
      target.windows && !session.windowsOutput.empty() ? session.windowsOutput : session.output;
  const Outcome outcome =
      runToEnd({command, session.input, StdinKind::text, StdoutKind::captured, 0, session.inputAt});
  EXPECT_TRUE(sameText(asWritten(output), outcome.out));
  EXPECT_EQ(ExitStatus::status(0), outcome.status);
  EXPECT_EQ("", outcome.err);
  EXPECT_TRUE(sameText(target.windows ? session.windowsRest : session.rest, outcome.rest))
      << "in the file of input after the program";
}

INSTANTIATE_TEST_SUITE_P(Sessions, Dialogue, testing::ValuesIn(sessions()),
                         [](const testing::TestParamInfo<Session> &test) {
                           return test.param.name;
                         });

// ---- Broken streams ----------------------------------------------------------
// These run against the session table's target, so on Windows as well.

Outcome runTarget(std::string input, StdinKind in, StdoutKind out, std::size_t outputRoom = 0) {
  return runToEnd({sessionTarget().program, std::move(input), in, out, outputRoom});
}

TEST(Streams, LostOutputIsAFailure) {
  const std::string millionBallots = repeat("1\n3\n", 1000000) + "0\n";
  // The menu goes out before the first read, the report and the menu after it
  // at the end: a file with room for all but the last byte fails the last write.
  const std::string reportThenEnd = "2\n0\n";
  const std::string firstWrite = asWritten(M);
  const std::size_t allButTheLastByte = asWritten(M + report(0, 0, 0, 0, 0) + M).size() - 1;
  const struct {
    const char *what;
    const std::string &input;
    StdoutKind out;
    std::size_t room;
    const std::string &written; // what must have reached the file first
  } cases[] = {
      {"full device", "0\n", StdoutKind::full, 0, ""},
      {"closed output", "0\n", StdoutKind::closed, 0, ""},
      {"full device, a million ballots", millionBallots, StdoutKind::full, 0, ""},
      {"closed output, a million ballots", millionBallots, StdoutKind::closed, 0, ""},
      {"the last write", reportThenEnd, StdoutKind::limited, allButTheLastByte, firstWrite},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = runTarget(c.input, StdinKind::text, c.out, c.room);
    ASSERT_FALSE(outcome.status.hung); // one hang is enough to know
    EXPECT_EQ(ExitStatus::status(1), outcome.status);
    EXPECT_TRUE(sameText(c.written, outcome.out.substr(0, c.written.size())));
    EXPECT_EQ("", outcome.err);
  }
}

// What the target uses to start and end at once, answering 0 at the first
// prompt: its loader's reads (and, through a launcher, the launcher's own), one
// read and one write of the program's, and its processor time. Natively these
// counts are the same in every run: 9 reads and 1 write in 300 of 300 runs with
// twice as many busy loops as cores. A launcher's own calls are not the
// program's, and they vary: under the same load, qemu-arm made 54 reads in 9
// runs of 500 and 55 in the rest. So through a launcher the most of three runs
// is taken, with a margin of one call more than that spread.
constexpr long kLauncherCallsBeyondItsStartUps = 2;

Usage startupUsage() {
  const Target &target = sessionTarget();
  Usage most;
  for (int run = 0; run < (target.launched ? 3 : 1); ++run) {
    const Outcome outcome = runTarget("0\n", StdinKind::text, StdoutKind::captured);
    EXPECT_TRUE(sameText(asWritten(M), outcome.out)) << "starting and ending at once";
    EXPECT_EQ(ExitStatus::status(0), outcome.status) << "starting and ending at once";
    EXPECT_EQ("", outcome.err) << "starting and ending at once";
    most.cpuTime = std::max(most.cpuTime, outcome.usage.cpuTime);
    most.reads = std::max(most.reads, outcome.usage.reads);
    most.writes = std::max(most.writes, outcome.usage.writes);
  }
  if (target.launched) {
    most.reads += kLauncherCallsBeyondItsStartUps;
    most.writes += kLauncherCallsBeyondItsStartUps;
  }
  return most;
}

// A read error ends the input, as its end does, but the program must not then
// report success: a script could not tell a broken input from a finished one.
// Some errors come once and the next read sees the end, so the program must
// remember the first, and never read again.
TEST(Streams, ReadErrorIsAFailure) {
  const struct {
    const char *what;
    StdinKind in;
    std::string typed;
    std::string output;
    int status;
    long reads;            // the program's own, the last of them the one that fails or ends
    bool onWindows = true; // whether it runs against a Windows build
  } cases[] = {
      {"closed input", StdinKind::closed, "", M + "\n", 1, 1},
      {"a directory as input", StdinKind::directory, "", M + "\n", 1, 1},
      {"/dev/null, which only ends", StdinKind::empty, "", M + "\n", 0, 1},
      // Not on Windows: no thread of Wine sleeps in a read of the terminal, so
      // the test support cannot tell when the program waits on it (process.cpp).
      {"a terminal that hangs up", StdinKind::hungUpTerminal, "", M + "\n", 1, 1, false},
      {"a connection reset at the ballot", StdinKind::resetConnection, "1\n",
       M + kBallot + M + "\n", 1, 2},
      {"a connection reset after 0", StdinKind::resetConnection, "0", M, 1, 2},
  };
  // Reading again at once after an error would spin on the processor until the
  // end came (the hang limit). The bound is twice what the target took to start
  // and end at once, just before, under the same load, and this margin beyond,
  // some hundred times what a case takes under tests/under_load.sh's load. The
  // count of reads is exact natively: a single read more fails.
  constexpr std::chrono::milliseconds kCpuBeyondTwiceTheStartUp = 200ms;
  Nearest cpu;
  Nearest reads;
  for (const auto &c : cases) {
    if (sessionTarget().windows && !c.onWindows) {
      std::cout << "not run against a Windows build: " << c.what << "\n";
      continue;
    }
    SCOPED_TRACE(c.what);
    const Usage startup = startupUsage();
    const Outcome outcome = runTarget(c.typed, c.in, StdoutKind::captured);
    ASSERT_FALSE(outcome.status.hung);
    EXPECT_TRUE(sameText(asWritten(c.output), outcome.out));
    EXPECT_EQ(ExitStatus::status(c.status), outcome.status);
    EXPECT_EQ("", outcome.err);
    const long cpuBound = (2 * startup.cpuTime + kCpuBeyondTwiceTheStartUp).count();
    EXPECT_LT(outcome.usage.cpuTime.count(), cpuBound)
        << "microseconds of processor time, and " << startup.cpuTime.count()
        << " to start and end at once";
    cpu.take(outcome.usage.cpuTime.count(), cpuBound);
    if (!sessionTarget().sanitized) { // whose run time reads a varying number of times
      const long readsBound = startup.reads - 1 + c.reads;
      EXPECT_LE(outcome.usage.reads, readsBound)
          << "read again after the end of input or a read error";
      reads.take(outcome.usage.reads, readsBound);
    }
  }
  cpu.record("processor_time_of_a_broken_input", "us");
  if (!sessionTarget().sanitized)
    reads.record("reads_of_a_broken_input", "reads");
}

// A reader that stops after a few bytes, like `head -c 100`.
TEST(Streams, ReaderThatGoesAwayEndsTheProgram) {
  const Target &target = sessionTarget();
  const struct {
    const char *what;
    BrokenPipe brokenPipe;
    ExitStatus expected;
  } cases[] = {
      // Wine takes the signal itself, and the program sees a failed write.
      {"default SIGPIPE", BrokenPipe::signal,
       target.windows ? ExitStatus::status(1) : ExitStatus::signal(SIGPIPE)},
      {"SIGPIPE ignored", BrokenPipe::error, ExitStatus::status(1)},
  };
  const std::string input = repeat("1\n3\n", 100000) + "0\n";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int in = memoryFile(input);
    const int err = memoryFile();
    int pipeEnds[2];
    ASSERT_EQ(0, pipe2(pipeEnds, O_CLOEXEC));
    const pid_t child =
        spawn(target.program.program, target.program.args, in, pipeEnds[1], err, c.brokenPipe);
    close(pipeEnds[1]);
    std::string head(100, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = read(pipeEnds[0], &head[got], head.size() - got);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
    close(pipeEnds[0]);
    EXPECT_EQ(asWritten(M).substr(0, 100), head);
    const ExitStatus status = waitForExit(child);
    ASSERT_FALSE(status.hung);
    EXPECT_EQ(c.expected, status);
    EXPECT_EQ("", contentsOf(err));
    close(in);
    close(err);
  }
}

// ---- System calls ------------------------------------------------------------
// Input and output move in blocks: a script typed ahead costs one write per
// output block and one per wait for input, not one per text; a long line costs
// one read per input block. Counted by the system, so they hold however busy the
// machine is, and measured against the target's own start-up in the same run.

// The C runtime of a Windows build, in its text mode, cuts each block it is
// given into pieces of its own: under Debian's Wine 8 and 10, of at most this
// many bytes as written ("\r\n" counted as two).
constexpr std::size_t kWindowsPiece = 2047;

// A process makes calls before the program starts and after it ends: the
// loader's (8 reads natively, about 40 under qemu), and under Wine a great many
// of Wine's own (about 1,600 reads and 760 writes). Those of the target
// answering 0 at once, less the program's own read and write, bound them.
TEST(SystemCalls, InputAndOutputMoveInBlocks) {
  if (sessionTarget().sanitized) // the same input may take 44 reads or 50
    GTEST_SKIP() << "the sanitizers' run time makes system calls that vary from run to run";
  const Usage startup = startupUsage();
  ASSERT_GT(startup.reads, 0) << "no count of system calls";
  ASSERT_GT(startup.writes, 0) << "no count of system calls";
  const std::string scriptOutput = M + repeat(kVoted + M, 2000) + report(0, 0, 2000, 0, 0) + M;
  const std::string manyReports = M + repeat(report(0, 0, 0, 0, 0) + M, 30000);
  // Taken in one read: the menu written before it, then the rest a block at a time.
  const auto menuThenBlocks = [](const std::string &output) {
    return 1 + static_cast<long>(blocksOf(output.size() - kMenu.size(), kReadSize));
  };
  const std::string blocks = std::string(16 * kReadSize - 2, '\n');
  // The program reads a block at a time; it writes a block whenever one is full,
  // what it has before each read that may wait (the menu before the first), and
  // what is left at the end. Each case gives its reads and writes.
  const struct {
    const char *what;
    std::string input;
    std::string output;
    long reads;
    long writes;
  } cases[] = {
      {"a long script typed ahead", ballots(3, 2000) + "2\n0\n", scriptOutput, 1,
       menuThenBlocks(scriptOutput)},
      {"a long line", std::string(kLongLine / 8, '9') + "\n0\n", M + kInvalid + M,
       static_cast<long>(blocksOf(kLongLine / 8 + 3, kReadSize)), 2},
      // Under Wine, enough output for the C runtime's pieces to far outnumber
      // Wine's own writes.
      {"much output from one read", repeat("2\n", 30000) + "0\n", manyReports, 1,
       menuThenBlocks(manyReports)},
      // The end is seen while reading the number: nothing more is written before.
      {"the end of input without 0", "2", M + report(0, 0, 0, 0, 0) + M + "\n", 2, 2},
      {"an exact number of blocks", blocks + "0\n", M, 16, 1},
      {"an exact number of blocks, then the end", blocks + "\n\n", M + "\n", 17, 2},
  };
  Nearest readCounts;
  Nearest writeCounts;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = runTarget(c.input, StdinKind::text, StdoutKind::captured);
    ASSERT_FALSE(outcome.status.hung);
    EXPECT_TRUE(sameText(asWritten(c.output), outcome.out));
    EXPECT_EQ(ExitStatus::status(0), outcome.status);
    EXPECT_EQ("", outcome.err);
    long writes = c.writes;
    // On Windows each write is cut into pieces: one at least, and one more for
    // each full piece beyond the first byte, which over all writes adds at most
    // this many.
    if (sessionTarget().windows)
      writes += static_cast<long>((outcome.out.size() - static_cast<std::size_t>(c.writes)) /
                                  kWindowsPiece);
    EXPECT_LE(outcome.usage.reads, startup.reads - 1 + c.reads);
    EXPECT_LE(outcome.usage.writes, startup.writes - 1 + writes);
    readCounts.take(outcome.usage.reads, startup.reads - 1 + c.reads);
    writeCounts.take(outcome.usage.writes, startup.writes - 1 + writes);
  }
  readCounts.record("reads_of_input_in_blocks", "reads");
  writeCounts.record("writes_of_output_in_blocks", "writes");
}

} // namespace
} // namespace voting_test
