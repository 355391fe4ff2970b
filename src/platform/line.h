#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zevano::platform {

class Clock;

// The caller's line, standing in for the FOSSIL serial driver. One of four kinds (chosen by
// ZEVANO_LINE): standard input and output, an inherited descriptor ("fd:N"), an inherited telnet
// socket ("telnet:N"), or a serial device path. Bytes pass unchanged (code page 437); on a telnet
// line the protocol's commands are handled below this interface.
class Line {
public:
  virtual ~Line() = default;

  // Carrier detect: DCD on a serial port; on a socket, pipe or pty the peer has not hung up.
  [[nodiscard]] virtual bool Carrier() = 0;
  // A received byte is waiting (never blocks).
  [[nodiscard]] virtual bool ByteWaiting() = 0;
  // The next received byte, or nothing when none is waiting (never blocks).
  [[nodiscard]] virtual std::optional<std::uint8_t> ReadByte() = 0;
  // Sends the bytes, waiting for room; bytes are dropped once the carrier is gone.
  virtual void Send(std::string_view bytes) = 0;
  // Nothing sent is still waiting in the output buffer.
  [[nodiscard]] virtual bool OutputEmpty() = 0;
  // Drops output not sent yet.
  virtual void PurgeOutput() = 0;
  // Starts (true) or stops (false) a break signal.
  virtual void SetBreak(bool on) = 0;
  // Raises or lowers DTR; lowering it hangs up.
  virtual void SetDtr(bool raise) = 0;
  // Gives the line back as it was found (terminal modes restored); no calls afterwards.
  virtual void Close() = 0;
  // Descriptor to wait on for input (poll), or -1 for lines that are not descriptors.
  [[nodiscard]] virtual int PollDescriptor() const { return -1; }
};

// Opens the caller's line named by `line_name`: "" or "stdio", "fd:N", "telnet:N", or a device
// path. A tty line is put into raw mode (its speed is left as the BBS set it) and restored by Close
// and on every exit, signals included. Returns nullptr when the line cannot be opened ("no
// driver").
[[nodiscard]] std::unique_ptr<Line> OpenLine(std::string_view line_name,
                                             std::string *error = nullptr);

// Waits until one of the descriptors is readable (or hung up), a signal arrives, or timeout_ms
// has passed. Negative descriptors are skipped; when none is left the clock sleeps instead, so
// that tests with a fake clock and fake devices advance their time.
// Returns true when a descriptor became ready.
bool WaitReadable(std::initializer_list<int> descriptors, int timeout_ms, Clock &clock);

// What an inherited descriptor is, for judging whether it can be the caller's line.
enum class DescriptorKind { kClosed, kSocket, kTerminal, kPipe, kRegularFile, kOther };
[[nodiscard]] DescriptorKind KindOfDescriptor(int fd);

// Whether text written to descriptor fd would reach the caller on the line named by line_name
// (as OpenLine takes it): the same terminal, socket or device, also by another name (a second
// open of the pty, /dev/tty while the line is the controlling terminal). A descriptor that is
// not open counts as reaching it: whatever is opened later may take its number.
inline constexpr int kStandardError = 2;
[[nodiscard]] bool DescriptorReachesLine(int fd, std::string_view line_name);

} // namespace zevano::platform
