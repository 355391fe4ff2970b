#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tty_state.h"
#include "platform/write_fully_posix.h"

namespace zevano::platform {
namespace {

volatile sig_atomic_t g_hangup = 0;
FatalSignalHandler g_fatal_handler = nullptr;
long g_utc_offset_seconds = 0;
bool g_installed = false;
std::vector<char> g_alt_stack;

constexpr int kHangupSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// --- saved terminal modes ---
constexpr int kTtySlots = 4;
struct TtySlot {
  std::atomic<bool> used{false};
  int fd = -1;
  termios mode{};
  char reset[32] = {};
  std::size_t reset_len = 0;
};
TtySlot g_tty[kTtySlots];
bool g_atexit_registered = false;

void RestoreSlot(TtySlot &s) noexcept {
  if (!s.used.load())
    return;
  if (s.reset_len > 0)
    (void)posix::WriteFully(s.fd, s.reset, s.reset_len);
  ::tcsetattr(s.fd, TCSANOW, &s.mode);
  s.used.store(false);
}

void AtExitRestore() { tty_state::RestoreAll(); }

void OnHangup(int) { g_hangup = 1; }

void OnFatal(int sig, siginfo_t *info, void *) {
  // A second fault inside the handler ends at once with the default action.
  static volatile sig_atomic_t in_handler = 0;
  if (in_handler) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  in_handler = 1;
  tty_state::RestoreAll();
  const int error = RuntimeErrorOfSignal(sig);
  std::uintptr_t address = 0;
  if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
      info->si_code > 0)
    address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (g_fatal_handler)
    g_fatal_handler(error, address);
  ::_exit(error);
}

} // namespace

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()))
      return std::string(buf.data());
    if (errno != ERANGE)
      return ".";
    buf.resize(buf.size() * 2);
  }
}

void KeepNewFilesFromOthers() noexcept {
  const mode_t old = ::umask(007);
  ::umask(old | 007);
}

int ChangeDirectory(std::string_view path) {
  const std::string native = ResolvePath(path);
  if (::chdir(native.c_str()) == 0)
    return 0;
  return errno == ENOENT || errno == ENOTDIR ? dos_error::kPathNotFound : dos_error::kAccessDenied;
}

int RuntimeErrorOfSignal(int signal_number) noexcept {
  switch (signal_number) {
  case SIGFPE:
    return kErrorDivisionByZero;
  case SIGSEGV:
  case SIGBUS:
    return kErrorProtectionFault;
  default:
    return kErrorUnhandledException;
  }
}

void InstallDoorSignals(FatalSignalHandler handler) {
  g_fatal_handler = handler;
  {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    g_utc_offset_seconds = local.tm_gmtoff;
  }
  if (g_alt_stack.empty()) {
    g_alt_stack.resize(64 * 1024);
    stack_t ss{};
    ss.ss_sp = g_alt_stack.data();
    ss.ss_size = g_alt_stack.size();
    ::sigaltstack(&ss, nullptr);
  }
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnHangup;
  sa.sa_flags = 0; // no SA_RESTART: a blocked write or wait returns at once
  for (int s : kHangupSignals)
    ::sigaction(s, &sa, nullptr);

  struct sigaction ign {};
  sigemptyset(&ign.sa_mask);
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ign, nullptr);

  struct sigaction fatal {};
  sigemptyset(&fatal.sa_mask);
  fatal.sa_sigaction = OnFatal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int s : kFatalSignals)
    ::sigaction(s, &fatal, nullptr);
  g_installed = true;
}

void RemoveDoorSignals() {
  if (!g_installed)
    return;
  struct sigaction dfl {};
  sigemptyset(&dfl.sa_mask);
  dfl.sa_handler = SIG_DFL;
  for (int s : kHangupSignals)
    ::sigaction(s, &dfl, nullptr);
  for (int s : kFatalSignals)
    ::sigaction(s, &dfl, nullptr);
  ::sigaction(SIGPIPE, &dfl, nullptr);
  g_fatal_handler = nullptr;
  g_installed = false;
}

bool HangupRequested() noexcept { return g_hangup != 0; }
void SetHangupRequested(bool requested) noexcept { g_hangup = requested ? 1 : 0; }

void RestoreTerminalsNow() noexcept { tty_state::RestoreAll(); }

void SafeTimeOfDay(int &hour, int &minute, int &second) noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  long day = (static_cast<long>(ts.tv_sec) + g_utc_offset_seconds) % 86400;
  if (day < 0)
    day += 86400;
  hour = static_cast<int>(day / 3600);
  minute = static_cast<int>(day / 60 % 60);
  second = static_cast<int>(day % 60);
}

void SafeDate(int &month, int &day) noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  long long days = (static_cast<long long>(ts.tv_sec) + g_utc_offset_seconds) / 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

bool SafeWriteAt(const char *native_path, std::uint64_t offset, const void *data,
                 std::size_t n) noexcept {
  const int fd = ::open(native_path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const std::size_t done =
      posix::WriteFully(data, n, [&](const std::uint8_t *p, std::size_t count, std::size_t before) {
        return ::pwrite(fd, p, count, static_cast<off_t>(offset + before));
      });
  ::close(fd);
  return done == n;
}

bool SafeAppend(const char *native_path, const void *data, std::size_t n) noexcept {
  const int fd = ::open(native_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  const std::size_t done = posix::WriteFully(fd, data, n);
  ::close(fd);
  return done == n;
}

namespace tty_state {

int Save(int fd, std::string_view reset_text) noexcept {
  termios mode{};
  if (fd < 0 || ::tcgetattr(fd, &mode) != 0)
    return -1;
  if (!g_atexit_registered) {
    g_atexit_registered = true;
    std::atexit(AtExitRestore);
  }
  for (int i = 0; i < kTtySlots; ++i) {
    TtySlot &s = g_tty[i];
    if (s.used.load())
      continue;
    s.fd = fd;
    s.mode = mode;
    s.reset_len = std::min(reset_text.size(), sizeof(s.reset) - 1);
    if (s.reset_len > 0)
      std::memcpy(s.reset, reset_text.data(), s.reset_len);
    s.used.store(true);
    return i;
  }
  return -1;
}

void Restore(int slot) noexcept {
  if (slot < 0 || slot >= kTtySlots)
    return;
  RestoreSlot(g_tty[slot]);
}

void RestoreAll() noexcept {
  for (TtySlot &s : g_tty)
    RestoreSlot(s);
}

} // namespace tty_state
} // namespace zevano::platform
