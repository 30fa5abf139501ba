// What the tests know of the program, written out here independently of it so
// that they catch a changed byte: its texts as a user sees them, and the size of
// the blocks in which it reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace voting_test {

// The program asks the system for input, and writes its output, 64 KiB at a time.
constexpr std::size_t kReadSize = 64 * 1024;

// How many blocks of `blockSize` hold `bytes`.
constexpr std::size_t blocksOf(std::size_t bytes, std::size_t blockSize) {
  return (bytes + blockSize - 1) / blockSize;
}

inline const std::string kMenu = "\n\n ###### Welcome to Election/Voting 2019 #####"
                                 "\n\n 1. Cast the Vote"
                                 "\n 2. Find Vote Count"
                                 "\n 3. Find leading Candidate"
                                 "\n 0. Exit"
                                 "\n\n Please enter your choice : ";
inline const std::string kInvalid = "\n Error: Invalid Choice";

inline const std::string kBallot = "\n\n ### Please choose your Candidate ####\n\n"
                                   "\n 1. Tomas Vern"
                                   "\n 2. Petra Solvangen"
                                   "\n 3. Ugo Tamm"
                                   "\n 4. Gerwin Pemsley"
                                   "\n 5. None of These"
                                   "\n\n Input your choice (1 - 4) : ";
inline const std::string kWrong = "\n Error: Wrong Choice !! Please retry";
inline const std::string kLimit = "\n Error: Vote limit reached !! Vote not counted";
inline const std::string kThanks = "\n thanks for vote !!";

// A ballot and its ending, as written for an accepted and for a rejected answer.
inline const std::string kVoted = kBallot + kThanks;
inline const std::string kRejected = kBallot + kWrong + kThanks;

inline const std::string kReportHeading = "\n\n ##### Voting Statics ####";
inline std::string report(std::int64_t v1, std::int64_t v2, std::int64_t v3, std::int64_t v4,
                          std::int64_t spoiled) {
  return kReportHeading + "\n Tomas Vern - " + std::to_string(v1) + " \n Petra Solvangen - " +
         std::to_string(v2) + " \n Ugo Tamm - " + std::to_string(v3) + " \n Gerwin Pemsley - " +
         std::to_string(v4) + " \n Spoiled Votes - " + std::to_string(spoiled) + " ";
}

// The candidates in ballot order, as the leader line names them.
inline const char *const kCandidates[] = {"Tomas Vern", "Petra Solvangen", "Ugo Tamm",
                                          "Gerwin Pemsley"};

inline const std::string kLeaderHeading = "\n\n  #### Leading Candiate ####\n\n";
inline std::string leader(const std::string &name) {
  return kLeaderHeading + "[" + name + "]";
}
inline const std::string kNoWinWarning = "----- Warning !!! No-win situation----";
inline const std::string kNoWin = kLeaderHeading + kNoWinWarning;

inline std::string repeat(const std::string &text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    all += text;
  return all;
}

} // namespace voting_test
