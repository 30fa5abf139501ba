// The floor of the benchmark: the least that the program's work on a script
// costs. It reads the script in blocks of 64 KiB, as the program does, and
// writes as many bytes as the program writes for it, to the same sink, copied
// in pieces of one ballot's output through a buffer of 64 KiB and handed to the
// system a buffer at a time, as the program copies its texts. It looks at none
// of the bytes, so it makes no decision that the program makes.
//
//   voting_floor BYTES PIECE < script > sink

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

char input[kBufferSize];
char output[kBufferSize];
char piece[kBufferSize]; // what one ballot writes, as far as the floor cares

bool writeAll(const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, size);
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const unsigned long long bytes = argc == 3 ? std::strtoull(argv[1], nullptr, 10) : 0;
  const unsigned long long pieceSize = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0;
  if (pieceSize == 0 || pieceSize > sizeof piece) {
    std::fputs("usage: voting_floor BYTES PIECE < script > sink (0 < PIECE <= 65536)\n", stderr);
    return 2;
  }
  ssize_t got = 0;
  while ((got = read(STDIN_FILENO, input, sizeof input)) > 0) {
  }
  if (got < 0)
    return 1;

  std::size_t used = 0;
  for (unsigned long long left = bytes; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min(left, pieceSize));
    left -= n;
    const char *from = piece;
    while (n > 0) {
      if (used == sizeof output) {
        if (!writeAll(output, used))
          return 1;
        used = 0;
      }
      const std::size_t room = std::min(n, sizeof output - used);
      std::memcpy(output + used, from, room);
      used += room;
      from += room;
      n -= room;
    }
  }
  return writeAll(output, used) ? 0 : 1;
}
