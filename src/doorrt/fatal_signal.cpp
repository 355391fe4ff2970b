#include "doorrt/fatal_signal.h"

#include <cstring>
#include <string_view>

#include "doorrt/door_log.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/runtime.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zevano::doorrt {
namespace {

// Everything the fatal-signal handler needs, prepared beforehand in plain buffers: the
// handler may not allocate.
struct CrashInfo {
  Runtime *runtime = nullptr;
  char log_path[4096] = {};
  char exit_info_path[4096] = {};
  char months[12][8] = {};
  int node = 1;
  bool date_and_node = true; // log style 0
};
CrashInfo g_crash;

void CopyInto(char *dst, std::size_t cap, std::string_view src) {
  if (src.size() >= cap) { // too long to keep: better nothing than a wrong file
    dst[0] = '\0';
    return;
  }
  std::memcpy(dst, src.data(), src.size());
  dst[src.size()] = '\0';
}

// Appends decimal or fixed-width hexadecimal numbers into a plain buffer (signal-safe).
struct CharBuf {
  char data[512];
  std::size_t size = 0;
  void Add(std::string_view s) {
    for (char c : s)
      if (size < sizeof data)
        data[size++] = c;
  }
  void AddChar(char c) {
    if (size < sizeof data)
      data[size++] = c;
  }
  void AddDecimal(int v) {
    char tmp[12];
    int n = 0;
    unsigned u = v < 0 ? 0u : static_cast<unsigned>(v);
    do {
      tmp[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u && n < 12);
    while (n)
      AddChar(tmp[--n]);
  }
  void AddTwo(int v) {
    AddChar(static_cast<char>('0' + (v / 10) % 10));
    AddChar(static_cast<char>('0' + v % 10));
  }
  void AddHex4(unsigned v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
      AddChar(kHex[(v >> shift) & 0xF]);
  }
};

void RuntimeErrorText(CharBuf &b, int error, std::uintptr_t address) {
  b.Add("Runtime error ");
  b.AddDecimal(error);
  b.Add(" at ");
  b.AddHex4(static_cast<unsigned>((address >> 16) & 0xFFFF));
  b.AddChar(':');
  b.AddHex4(static_cast<unsigned>(address & 0xFFFF));
  b.Add(" within door, back to the BBS.");
}

} // namespace

namespace fatal_signal {

void Register(Runtime *rt) noexcept { g_crash.runtime = rt; }

void Unregister(const Runtime *rt) noexcept {
  if (g_crash.runtime == rt)
    g_crash.runtime = nullptr;
}

bool IsRegistered(const Runtime *rt) noexcept { return rt && g_crash.runtime == rt; }

std::string RuntimeErrorText(int error, std::uintptr_t address) {
  CharBuf b;
  doorrt::RuntimeErrorText(b, error, address);
  return std::string(b.data, b.size);
}

} // namespace fatal_signal

void Runtime::UpdateCrashInfo() {
  if (!fatal_signal::IsRegistered(this))
    return;
  CopyInto(g_crash.exit_info_path, sizeof g_crash.exit_info_path,
           platform::ResolvePath(exit_info_path()));
  const LogTarget target = log_target();
  const std::string log = LogPath(target);
  CopyInto(g_crash.log_path, sizeof g_crash.log_path,
           log.empty() ? std::string() : platform::ResolvePath(log));
  for (int m = 0; m < 12; ++m)
    CopyInto(g_crash.months[m], sizeof g_crash.months[m], target.months[m].substr(0, 3));
  g_crash.node = node_number_;
  g_crash.date_and_node = config_.LogStyle == 0;
}

void Runtime::OnFatalSignal(int error, std::uintptr_t address) noexcept {
  Runtime *rt = g_crash.runtime;
  if (!rt || !rt->flags_.door_started)
    return;
  if (g_crash.log_path[0]) {
    CharBuf line;
    line.Add("> ");
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    platform::SafeDate(month, day);
    platform::SafeTimeOfDay(hour, minute, second);
    if (g_crash.date_and_node) {
      line.AddTwo(day);
      line.AddChar('-');
      line.Add(g_crash.months[month - 1]);
      line.AddChar(' ');
    }
    line.AddTwo(hour);
    line.AddChar(':');
    line.AddTwo(minute);
    line.AddChar(':');
    line.AddTwo(second);
    line.AddChar(' ');
    if (g_crash.date_and_node) {
      line.Add("RA");
      line.AddTwo(g_crash.node % 100);
    }
    line.AddChar(' ');
    RuntimeErrorText(line, error, address);
    line.Add("\r\n");
    platform::SafeAppend(g_crash.log_path, line.data, line.size);
  }
  if (rt->flags_.record_loaded && g_crash.exit_info_path[0]) {
    int hour = 0, minute = 0, second = 0;
    platform::SafeTimeOfDay(hour, minute, second);
    auto bytes = rt->drop_.exit_info.Bytes();
    const std::size_t at = exit_info_offset::kCreationTime;
    bytes[at] = 5;
    bytes[at + 1] = static_cast<std::uint8_t>('0' + hour / 10);
    bytes[at + 2] = static_cast<std::uint8_t>('0' + hour % 10);
    bytes[at + 3] = ':';
    bytes[at + 4] = static_cast<std::uint8_t>('0' + minute / 10);
    bytes[at + 5] = static_cast<std::uint8_t>('0' + minute % 10);
    platform::SafeWriteAt(g_crash.exit_info_path, 0, bytes.data(), bytes.size());
  }
}

} // namespace zevano::doorrt
