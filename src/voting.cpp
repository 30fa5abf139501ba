// voting: one small election, held in memory and run from a numbered menu.
//
// The program reads the answers typed at its two prompts on standard input and
// writes fixed texts, names and counts on standard output. It keeps no files and
// reads no arguments; the counts live as long as the process.
//
// Input and output go through two buffers of its own rather than the C library's
// streams: output goes out in large blocks, when its buffer is full and whenever
// the program is about to ask the system for more input. So a prompt is always on
// screen before the program waits, yet answers typed ahead (or a whole script on
// a pipe) are taken without a flush per prompt.
//
// What is fixed: the texts, byte for byte (their odd spellings included), the
// roster (four candidates in ballot order, "None of These" as 5), the names of
// the three tally operations (castVote, votesCount, getLeadingCandidate), the
// five separately named counters (votesCount1 to votesCount4, spoiledtvotes) and
// the order in which the leader test makes its comparisons. An outside
// description of the program fixes them, and no version changes them:
// CONTRIBUTING.md's "What is fixed" says so, and its "A change of behaviour"
// lists what a change of what is not fixed must touch together.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

// ---- The system's side -------------------------------------------------------

// All that differs between systems: reading a block of standard input, writing
// one to standard output, and leaving a file of input where the program stopped
// in it. The first two return the count of bytes moved, 0 at the end of input,
// or -1 on a failure that trying again cannot mend.
#ifdef _WIN32

// Windows: the C runtime's descriptors 0 and 1, left in its text mode as console
// programs there have them: each "\n" goes out as "\r\n", "\r\n" comes in as
// "\n", and Ctrl-Z (0x1A) is the end of input. No call here is interrupted or
// left to wait, so a failure is final.
#include <io.h>

namespace {

using IoCount = int;

IoCount readInput(char *data, std::size_t size) {
  return _read(0, data, static_cast<unsigned>(size));
}

IoCount writeOutput(const char *data, std::size_t size) {
  return _write(1, data, static_cast<unsigned>(size));
}

// In text mode the bytes taken are not those of the file ("\r\n" came in as
// "\n"), so no count of them can put a file's offset back exactly: the input is
// left where the C runtime's last read ended.
void giveBackInput(std::size_t /*unread*/) {}

} // namespace

#else

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using IoCount = ssize_t;

// After a read or write that failed: waits until trying it again can succeed,
// and says whether it can. A descriptor that another program left in
// non-blocking mode is waited on rather than taken as broken; any other failure
// (EIO from a terminal that hung up, a reset connection) is final.
bool waitToRetry(int fd, short events) {
  if (errno == EINTR)
    return true;
#if EAGAIN == EWOULDBLOCK
  // POSIX lets the two be one value, as on Linux, where testing both is a
  // duplicated condition that GCC's -Wlogical-op rejects.
  if (errno != EAGAIN)
    return false;
#else
  if (errno != EAGAIN && errno != EWOULDBLOCK)
    return false;
#endif
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

IoCount readInput(char *data, std::size_t size) {
  for (;;) {
    const IoCount got = read(STDIN_FILENO, data, size);
    if (got >= 0 || !waitToRetry(STDIN_FILENO, POLLIN))
      return got;
  }
}

IoCount writeOutput(const char *data, std::size_t size) {
  for (;;) {
    const IoCount written = write(STDOUT_FILENO, data, size);
    if (written >= 0 || !waitToRetry(STDOUT_FILENO, POLLOUT))
      return written;
  }
}

// Puts a seekable input's offset back over the bytes read but not taken, so that
// whoever reads the file next (`{ voting; cat; } < answers`, or a shell reading
// its script) starts just past the program's last answer. A pipe, a terminal or
// a socket cannot seek (ESPIPE), and what they held is gone with the program.
void giveBackInput(std::size_t unread) {
  lseek(STDIN_FILENO, -static_cast<off_t>(unread), SEEK_CUR);
}

} // namespace

#endif

// ---- Roster and tally --------------------------------------------------------

// The ballot, in ballot order. Number 5, "None of These", is a spoiled vote: it
// is counted and reported but can never lead.
constexpr std::string_view kCandidate1 = "Tomas Vern";
constexpr std::string_view kCandidate2 = "Petra Solvangen";
constexpr std::string_view kCandidate3 = "Ugo Tamm";
constexpr std::string_view kCandidate4 = "Gerwin Pemsley";
constexpr std::string_view kNoneOfThese = "None of These";
constexpr std::string_view kSpoiledLabel = "Spoiled Votes";

// One counter per ballot number, zero at start and changed only by castVote.
// Their sum is the number of ballots accepted so far. They have external linkage,
// so a test driver linked with this file can preset them by name: so they stay
// out of the anonymous namespace that clang-tidy's internal-linkage check asks for.
// NOLINTBEGIN(misc-use-internal-linkage)
std::int32_t votesCount1 = 0;
std::int32_t votesCount2 = 0;
std::int32_t votesCount3 = 0;
std::int32_t votesCount4 = 0;
std::int32_t spoiledtvotes = 0;
// NOLINTEND(misc-use-internal-linkage)

namespace {

// ---- Texts -------------------------------------------------------------------

constexpr std::string_view kLineBreak = "\n";

constexpr std::string_view kMenuBanner = "\n\n ###### Welcome to Election/Voting 2019 #####";
constexpr std::string_view kMenuEntry1 = "\n\n 1. Cast the Vote";
constexpr std::string_view kMenuEntry2 = "\n 2. Find Vote Count";
constexpr std::string_view kMenuEntry3 = "\n 3. Find leading Candidate";
constexpr std::string_view kMenuEntry0 = "\n 0. Exit";
constexpr std::string_view kMenuPrompt = "\n\n Please enter your choice : ";
constexpr std::string_view kInvalidChoice = "\n Error: Invalid Choice";

constexpr std::string_view kBallotHeading = "\n\n ### Please choose your Candidate ####\n";
constexpr std::string_view kBallotEntry1 = "\n 1. ";
constexpr std::string_view kBallotEntry2 = "\n 2. ";
constexpr std::string_view kBallotEntry3 = "\n 3. ";
constexpr std::string_view kBallotEntry4 = "\n 4. ";
constexpr std::string_view kBallotEntry5 = "\n 5. ";
constexpr std::string_view kBallotPrompt = "\n\n Input your choice (1 - 4) : ";
constexpr std::string_view kWrongChoice = "\n Error: Wrong Choice !! Please retry";
constexpr std::string_view kVoteLimit = "\n Error: Vote limit reached !! Vote not counted";
constexpr std::string_view kThanks = "\n thanks for vote !!";

constexpr std::string_view kReportHeading = "\n\n ##### Voting Statics ####";

constexpr std::string_view kLeaderHeading = "\n\n  #### Leading Candiate ####\n";
constexpr std::string_view kNoWin = "----- Warning !!! No-win situation----";

// Texts that always go out back to back, joined once at compile time so that
// each group is copied out in one piece: the menu and the ballot put as their
// 19 separate pieces made the benchmark 2.6 times slower.
template <const std::string_view &...Pieces> struct Joined {
  static constexpr std::size_t kSize = (Pieces.size() + ...);
  static constexpr std::array<char, kSize> kChars = [] {
    std::array<char, kSize> all{};
    std::size_t at = 0;
    for (const std::string_view piece : {Pieces...}) {
      for (const char c : piece)
        all[at++] = c;
    }
    return all;
  }();
  static constexpr std::string_view kText{kChars.data(), kSize};
};

// The whole menu, banner to prompt, as written before every prompt.
constexpr std::string_view kMenu =
    Joined<kMenuBanner, kMenuEntry1, kMenuEntry2, kMenuEntry3, kMenuEntry0, kMenuPrompt>::kText;

// The whole ballot: its heading as a line of its own, the roster, the prompt.
constexpr std::string_view kBallot =
    Joined<kBallotHeading, kLineBreak, kBallotEntry1, kCandidate1, kBallotEntry2, kCandidate2,
           kBallotEntry3, kCandidate3, kBallotEntry4, kCandidate4, kBallotEntry5, kNoneOfThese,
           kBallotPrompt>::kText;

// ---- Buffered input and output -----------------------------------------------

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
constexpr int kEndOfInput = -1;

// Output not yet handed to the system.
struct Output {
  char data[kBufferSize];
  std::size_t used;
};
Output out;

// Input read from the system but not yet taken. Once the end of input (or a read
// error, which ends the input too) has been seen, it is final: no later read goes
// back to the system, so a Ctrl-D at a terminal is never ignored. A read error is
// remembered, so that a broken input is not reported as one that simply ended.
// Its bytes have no value until a read fills them (malloc sets none, where a
// static array would be zeros), so that a build with MemorySanitizer reports
// any byte that is taken before the system gave it.
char *newInputBuffer() {
  void *bytes = std::malloc(kBufferSize);
  // Without memory for it there is no dialogue: the program ends before a word.
  if (bytes == nullptr)
    std::exit(EXIT_FAILURE);
  return static_cast<char *>(bytes);
}
struct Input {
  char *const data = newInputBuffer();
  const char *next; // the first byte not yet taken
  const char *end;  // just past the last byte read
  bool atEnd;
  bool failed;
};
Input in;

// Hands all buffered output to the system. Output that cannot be written is lost,
// and the program must not then claim success: it ends at once with status 1.
void flushOutput() {
  const char *next = out.data;
  std::size_t left = out.used;
  while (left > 0) {
    const IoCount written = writeOutput(next, left);
    if (written <= 0)
      std::exit(EXIT_FAILURE);
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  out.used = 0;
}

// Copies what fits, flushes, and goes on: the way of a text that does not fit
// in the room left, kept out of line so that put stays small enough to inline.
void putInPieces(std::string_view text) {
  while (!text.empty()) {
    if (out.used == sizeof out.data)
      flushOutput();
    const std::size_t n = std::min(text.size(), sizeof out.data - out.used);
    std::memcpy(out.data + out.used, text.data(), n);
    out.used += n;
    text.remove_prefix(n);
  }
}

// Nearly every text fits in the room left, in one copy.
inline void put(std::string_view text) {
  if (text.size() > sizeof out.data - out.used) {
    putInPieces(text);
    return;
  }
  std::memcpy(out.data + out.used, text.data(), text.size());
  out.used += text.size();
}

// Written from the last digit back, into the end of `digits`.
void putNumber(std::int32_t value) {
  std::array<char, 16> digits{};
  std::size_t first = digits.size();
  // Work on the magnitude as unsigned so that the smallest value has one too.
  auto magnitude = static_cast<std::uint32_t>(value);
  if (value < 0)
    magnitude = 0U - magnitude;
  do {
    digits[--first] = static_cast<char>('0' + (magnitude % 10U));
    magnitude /= 10U;
  } while (magnitude != 0U);
  if (value < 0)
    digits[--first] = '-';
  put({digits.data() + first, digits.size() - first});
}

// Refills the input buffer. This is the only place that waits for input, so it
// first puts everything written so far on the screen.
bool fillInput() {
  if (in.atEnd)
    return false;
  flushOutput();
  const IoCount got = readInput(in.data, kBufferSize);
  if (got <= 0) {
    in.atEnd = true;
    in.failed = got < 0;
    return false;
  }
  in.next = in.data;
  in.end = in.data + got;
  return true;
}

// The next input character, left unread, or kEndOfInput. Inline where it is
// called: nearly always the character is in the buffer already.
inline int peekChar() {
  if (in.next == in.end && !fillInput())
    return kEndOfInput;
  return static_cast<unsigned char>(*in.next);
}

// Drops one character, whatever it is; waits for it if none is pending.
void discardChar() {
  if (peekChar() != kEndOfInput)
    ++in.next;
}

// Drops the rest of the current line, its line break included.
void discardLine() {
  while (in.next < in.end || fillInput()) {
    const auto *lineBreak = static_cast<const char *>(
        std::memchr(in.next, '\n', static_cast<std::size_t>(in.end - in.next)));
    if (lineBreak != nullptr) {
      in.next = lineBreak + 1;
      return;
    }
    in.next = in.end;
  }
}

// ---- Reading answers ---------------------------------------------------------

// ' ', or one of '\t', '\n', '\v', '\f' and '\r', which stand together in ASCII.
bool isSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

enum class Answer : std::uint8_t { number, notANumber, endOfInput };

// What was read at a prompt: its kind, and for a number its value.
struct Reading {
  Answer answer;
  std::int32_t number;
};

// The rest of a number, from its first character `c` (a sign or a digit, or
// else it is no number), for answers other than a single digit: a sign, more
// digits, or a digit whose next character has not been read yet. Out of line,
// so that readChoice stays small where it is inlined.
[[gnu::noinline]] Reading readSignedNumber(int c) {
  const bool negative = c == '-';
  if (c == '+' || c == '-') {
    ++in.next;
    c = peekChar();
  }
  if (!isDigit(c))
    return {Answer::notANumber, 0};

  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kBeyond = kMax + 1; // also the magnitude of the smallest value
  std::int64_t magnitude = 0;
  do {
    magnitude = std::min((magnitude * 10) + (c - '0'), kBeyond);
    ++in.next;
    c = peekChar();
  } while (isDigit(c));
  return {Answer::number,
          static_cast<std::int32_t>(negative ? -magnitude : std::min(magnitude, kMax))};
}

// Reads the next whole number: white space skipped, an optional sign, digits. The
// character that ends the number stays unread, so answers typed ahead on one line
// are taken one by one at the following prompts. A number beyond the range of
// `choice` is read whole and held at the nearest end of the range, which no
// prompt offers; it never wraps round to a valid answer.
inline Reading readChoice() {
  int c = peekChar();
  while (isSpace(c)) {
    ++in.next;
    c = peekChar();
  }
  if (c == kEndOfInput)
    return {Answer::endOfInput, 0};
  // A voter's usual answer, one digit and then its line break, both read
  // already: the digit is taken and the line break left, as readSignedNumber
  // would take and leave them.
  if (isDigit(c) && in.end - in.next > 1 && !isDigit(in.next[1])) {
    ++in.next;
    return {Answer::number, c - '0'};
  }
  return readSignedNumber(c);
}

// ---- Tally operations --------------------------------------------------------

// The counters in ballot order, so that a ballot number finds its counter
// without a branch on which number it is: voters give them in no order, and a
// switch on them mispredicted most ballots (30 million random ballots took 1.5
// times as long as with this lookup: bench/README.md).
std::int32_t *const kCounters[] = {&votesCount1, &votesCount2, &votesCount3, &votesCount4,
                                   &spoiledtvotes};
constexpr std::int32_t kBallotNumbers = std::size(kCounters);

// One vote for a counter, unless it is full: a count must never overflow.
void addVote(std::int32_t &counter) {
  if (counter == std::numeric_limits<std::int32_t>::max())
    put(kVoteLimit);
  else
    ++counter;
}

// Takes one ballot. An answer that is not a number drops the rest of its line; a
// number that is not on the ballot drops one character (normally its line break).
// At the end of input no vote is added and nothing more is said.
void castVote() {
  put(kBallot);

  const auto [answer, choice] = readChoice();
  switch (answer) { // GCOVR_EXCL_BR_LINE: no Answer lies outside its three
  case Answer::endOfInput:
    return;
  case Answer::notANumber:
    put(kWrongChoice);
    discardLine();
    break;
  case Answer::number:
    if (choice >= 1 && choice <= kBallotNumbers) {
      std::int32_t &counter = *kCounters[choice - 1];
      addVote(counter);
    } else {
      put(kWrongChoice);
      discardChar();
    }
    break;
  }
  put(kThanks);
}

void putCountLine(std::string_view label, std::int32_t count) {
  put("\n ");
  put(label);
  put(" - ");
  putNumber(count);
  put(" ");
}

void votesCount() {
  put(kReportHeading);
  putCountLine(kCandidate1, votesCount1);
  putCountLine(kCandidate2, votesCount2);
  putCountLine(kCandidate3, votesCount3);
  putCountLine(kCandidate4, votesCount4);
  putCountLine(kSpoiledLabel, spoiledtvotes);
}

void putLeader(std::string_view name) {
  put("[");
  put(name);
  put("]");
}

// A candidate leads only with strictly more votes than each of the other three;
// spoiled votes take no part. The candidates and their comparisons go in this
// order, which is part of what is fixed (the head of this file).
void getLeadingCandidate() {
  put(kLeaderHeading);
  put(kLineBreak);
  const std::int32_t v1 = votesCount1;
  const std::int32_t v2 = votesCount2;
  const std::int32_t v3 = votesCount3;
  const std::int32_t v4 = votesCount4;
  if (v1 > v2 && v1 > v3 && v1 > v4)
    putLeader(kCandidate1);
  else if (v2 > v3 && v2 > v4 && v2 > v1)
    putLeader(kCandidate2);
  else if (v3 > v4 && v3 > v2 && v3 > v1)
    putLeader(kCandidate3);
  else if (v4 > v1 && v4 > v2 && v4 > v3)
    putLeader(kCandidate4);
  else
    put(kNoWin);
}

// ---- Main menu ---------------------------------------------------------------

// Leaves a file of input just past the last character taken (at the end of
// input, or after a read error, nothing is left unread), then puts the last
// output out; a failure there still ends with status 1, and so does input that
// ended in a read error.
int finish() {
  if (in.next < in.end)
    giveBackInput(static_cast<std::size_t>(in.end - in.next));
  flushOutput();
  return in.failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

} // namespace

// The menu loop. It ends on 0, dropping one character after it (normally its line
// break) and leaving the rest of a file of input to whoever reads it next, or at
// the end of input, where a line break leaves the terminal's next
// prompt on a line of its own (status 1 if the input ended in a read error, so
// that a script can tell a broken input from a finished one). An answer that is
// not a number drops the rest of its line, so every pass consumes input and the
// loop cannot spin. The tests' driver builds it under another name and calls it
// from a main of its own: clang-tidy's internal-linkage check, which leaves main
// alone, would take that name from the driver.
int main() { // NOLINT(misc-use-internal-linkage)
  for (;;) {
    put(kMenu);
    const auto [answer, choice] = readChoice();
    switch (answer) { // GCOVR_EXCL_BR_LINE: no Answer lies outside its three
    case Answer::endOfInput:
      put(kLineBreak);
      return finish();
    case Answer::notANumber:
      put(kInvalidChoice);
      discardLine();
      continue;
    case Answer::number:
      break;
    }
    switch (choice) {
    case 0:
      discardChar();
      return finish();
    case 1:
      castVote();
      break;
    case 2:
      votesCount();
      break;
    case 3:
      getLeadingCandidate();
      break;
    default:
      put(kInvalidChoice);
      break;
    }
  }
}
