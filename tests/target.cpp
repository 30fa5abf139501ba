#include "target.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voting_test {
namespace {

#ifdef VOTING_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool isFile(const std::string &path) {
  return access(path.c_str(), F_OK) == 0;
}

// The program that `name` starts, as the system finds it: the path itself when
// it has a slash, else the first of the PATH's folders that holds a program of
// that name. Where there is none, it says so by name, once, rather than as
// the failure of every program that the tests would start with it.
std::string installed(const std::string &name) {
  if (name.find('/') != std::string::npos) {
    if (access(name.c_str(), X_OK) != 0)
      throw std::runtime_error("`" + name + "` is not installed: there is no program there");
    return name;
  }
  const char *path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  throw std::runtime_error("`" + name + "` is not installed: there is no " + name + " on the PATH");
}

// The folder of Wine's prefix: $WINEPREFIX, or else ~/.wine.
std::string winePrefix() {
  if (const char *prefix = std::getenv("WINEPREFIX"); prefix != nullptr && *prefix != '\0')
    return prefix;
  const char *home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    throw std::runtime_error("Wine has no prefix: neither WINEPREFIX nor HOME is set");
  return std::string(home) + "/.wine";
}

// Makes Wine's prefix ready (on a new one, that takes seconds) before the first
// test, outside the size limit on the programs' output, which the files of a
// prefix would exceed. A prefix's server ends a few seconds after its last
// program, and on a new prefix the one that sets it up gives way to another a
// few seconds later; a program that starts just then may find the server going
// ("recvmsg: Connection reset by peer"). So a server is started first that stays
// for a while after the last program. It needs the prefix's folder, since its
// socket is named after it: without one it would not start. Where a server runs
// already (status 2), it stays as it is. Of Wine's own notes only its errors
// reach standard error: a session that runs has none, and one that fails says
// why there. Its other notes, and the hint of Debian's wine wrapper that wine32
// is missing, would reach the program's standard error, where the tests expect
// nothing.
// Wine takes the paths of the programs it runs through the locale's character
// set: for a user with none beyond ASCII (no LANG, or C), it found no program
// in a folder named with a ü or a – ("failed to open", c0000135). Such a user
// gets a UTF-8 locale for Wine alone; one who has a locale keeps it.
bool hasUtf8Locale() {
  const locale_t users = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (users == nullptr)
    return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, users), "UTF-8") == 0;
  freelocale(users);
  return utf8;
}

void prepareWine(const std::vector<std::string> &launcher, const std::string &wine) {
  setenv("WINEDEBUG", "-all,err+all", 1);
  if (!hasUtf8Locale())
    setenv("LC_ALL", "C.UTF-8", 1);
  const std::string prefix = winePrefix();
  if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make Wine's prefix " + prefix + ": " + std::strerror(errno));
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0)
    throw std::runtime_error("cannot open /dev/null");
  // The server of the same Wine: the one beside its launcher.
  const std::string wineserver = wine.substr(0, wine.rfind('/') + 1) + "wineserver";
  if (access(wineserver.c_str(), X_OK) != 0) {
    close(null);
    throw std::runtime_error("no wineserver beside " + wine + ", which is Wine's launcher");
  }
  const ExitStatus server =
      waitForExit(spawn(wineserver, {"--persistent=30"}, null, null, null), 1min);
  if (server != ExitStatus::status(0) && server != ExitStatus::status(2)) {
    close(null);
    throw std::runtime_error(wineserver + " --persistent=30: " + describe(server));
  }
  std::vector<std::string> args(launcher.begin() + 1, launcher.end());
  args.emplace_back("wineboot");
  const pid_t boot = spawn(launcher.front(), args, null, null, null);
  close(null);
  const ExitStatus status = waitForExit(boot, 5min);
  if (status != ExitStatus::status(0))
    throw std::runtime_error("wineboot: " + describe(status));
}

// Whether the launcher is Wine's: wine or wine64, named alone or by its path.
bool isWine(const std::string &launcher) {
  const std::string name = launcher.substr(launcher.rfind('/') + 1); // npos + 1 is 0
  return name.compare(0, 4, "wine") == 0;
}

Target named(const std::string &words) {
  std::istringstream split(words);
  std::vector<std::string> launcher;
  for (std::string word; split >> word;)
    launcher.push_back(word);
  if (launcher.size() < 2)
    throw std::runtime_error("VOTING_TEST_TARGET needs a launcher and a build folder: " + words);
  const std::string folder = launcher.back();
  launcher.pop_back();
  const std::string launcherPath = installed(launcher.front());

  const bool windows = isFile(folder + "/voting.exe");
  if (!windows && !isFile(folder + "/voting"))
    throw std::runtime_error("VOTING_TEST_TARGET: no voting or voting.exe in " + folder);
  const std::string suffix = windows ? ".exe" : "";
  const auto through = [&launcher](const std::string &program) {
    Command command{launcher.front(), {launcher.begin() + 1, launcher.end()}};
    command.args.push_back(program);
    return command;
  };
  if (isWine(launcher.front())) {
    // Debian's Wine, 8 on Debian 12 and 10 on 13, comes without the preloader
    // (only suggested) that keeps free the addresses where Wine must map what
    // every Windows program expects. Its loader lies at a fixed address, and
    // the system puts the loader's heap at a random distance after it: in about
    // one session in 5,000 the heap took the place of the shared user data,
    // and the program never started ("failed to map the shared user data:
    // c0000018", status 1, no output). Without that randomisation the heap
    // always lies well before it.
    launcher.insert(launcher.begin(), {"setarch", "-R"});
    prepareWine(launcher, launcherPath);
  }
  return Target{through(folder + "/voting" + suffix),
                through(folder + "/tests/voting_preset" + suffix), windows, true};
}

} // namespace

std::string programPath() {
  return VOTING_PROGRAM;
}

// The target is chosen once. Where that fails (a folder without the program,
// a Wine that cannot start), it fails once, and every test that asks for the
// target after it fails at once with the same reason, rather than trying again
// for minutes.
const Target &sessionTarget() {
  struct Chosen {
    Target target;
    std::string failure;
  };
  static const Chosen chosen = []() -> Chosen {
    const char *words = std::getenv("VOTING_TEST_TARGET");
    if (words == nullptr || *words == '\0')
      return {{{VOTING_PROGRAM, {}}, {VOTING_PRESET_PROGRAM, {}}, false, false, kSanitized}, {}};
    try {
      return {named(words), {}};
    } catch (const std::exception &failure) {
      return {{}, std::string("VOTING_TEST_TARGET=") + words + ": " + failure.what()};
    }
  }();
  if (!chosen.failure.empty())
    throw std::runtime_error(chosen.failure);
  return chosen.target;
}

std::string asWritten(const std::string &text) {
  if (!sessionTarget().windows)
    return text;
  std::string converted;
  for (const char c : text) {
    if (c == '\n')
      converted += '\r';
    converted += c;
  }
  return converted;
}

} // namespace voting_test
