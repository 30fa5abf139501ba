// The voting program with chosen starting counts, for tests that need counts no
// session could reach by typing, such as a counter already at its largest value.
// Each argument NAME=VALUE presets one counter by its name; then the program runs
// as shipped.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern std::int32_t votesCount1;
extern std::int32_t votesCount2;
extern std::int32_t votesCount3;
extern std::int32_t votesCount4;
extern std::int32_t spoiledtvotes;

int votingMain();

namespace {

std::int32_t *counterNamed(std::string_view name) {
  if (name == "votesCount1")
    return &votesCount1;
  if (name == "votesCount2")
    return &votesCount2;
  if (name == "votesCount3")
    return &votesCount3;
  if (name == "votesCount4")
    return &votesCount4;
  if (name == "spoiledtvotes")
    return &spoiledtvotes;
  return nullptr;
}

bool preset(const char *setting) {
  const std::string_view text = setting;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos)
    return false;
  std::int32_t *counter = counterNamed(text.substr(0, equals));
  const char *digits = setting + equals + 1;
  char *rest = nullptr;
  errno = 0;
  const long long value = std::strtoll(digits, &rest, 10);
  if (counter == nullptr || rest == digits || *rest != '\0' || errno != 0 || value < INT32_MIN ||
      value > INT32_MAX)
    return false;
  *counter = static_cast<std::int32_t>(value);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (!preset(argv[i])) {
      std::fprintf(stderr, "voting_preset: cannot preset '%s'\n", argv[i]);
      return 2;
    }
  }
  return votingMain();
}
