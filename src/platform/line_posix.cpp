#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/telnet_line.h"
#include "platform/tty_state.h"

namespace zevano::platform {
namespace {

enum class Kind { kTty, kSerial, kSocket, kOther };

// How long one wait for room in the output goes before the hang-up checks run again.
constexpr int kSendPollMs = 100;
// A piece written after the descriptor reported room; small enough not to block a tty long.
constexpr std::size_t kSendPiece = 256;

bool ValidDescriptor(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFL) != -1; }

class DescriptorLine final : public Line {
public:
  DescriptorLine(int in_fd, int out_fd, bool owns) : in_(in_fd), out_(out_fd), owns_(owns) {
    struct stat st {};
    if (::isatty(in_) == 1) {
      int bits = 0;
      kind_ = ::ioctl(in_, TIOCMGET, &bits) == 0 ? Kind::kSerial : Kind::kTty;
      MakeRaw();
    } else if (::fstat(in_, &st) == 0 && S_ISSOCK(st.st_mode)) {
      kind_ = Kind::kSocket;
    } else {
      kind_ = Kind::kOther;
    }
  }
  ~DescriptorLine() override { Close(); }

  bool Carrier() override {
    if (closed_ || hung_up_ || HangupRequested())
      return false;
    if (kind_ == Kind::kSerial) {
      int bits = 0;
      if (::ioctl(in_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD) == 0)
        return false;
    }
    pollfd fds[2] = {{in_, POLLIN | POLLRDHUP, 0}, {out_, 0, 0}};
    const nfds_t n = out_ != in_ ? 2 : 1;
    if (::poll(fds, n, 0) > 0) {
      // A hang-up counts at once, as a dropped carrier does: keys still in the buffer are lost.
      for (nfds_t i = 0; i < n; ++i)
        if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))
          hung_up_ = true;
    }
    return !hung_up_;
  }

  bool ByteWaiting() override {
    if (input_.empty())
      Fill();
    return !input_.empty();
  }

  std::optional<std::uint8_t> ReadByte() override {
    if (!ByteWaiting())
      return std::nullopt;
    const std::uint8_t b = input_.front();
    input_.pop_front();
    return b;
  }

  void Send(std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      if (closed_ || hung_up_ || HangupRequested())
        return;
      pollfd p{out_, POLLOUT, 0};
      const int r = ::poll(&p, 1, kSendPollMs);
      if (r < 0) {
        if (errno == EINTR)
          continue;
        hung_up_ = true;
        return;
      }
      if (r == 0)
        continue;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        hung_up_ = true;
        return;
      }
      const std::size_t n = std::min(kSendPiece, bytes.size() - done);
      ssize_t w;
      if (kind_ == Kind::kSocket)
        w = ::send(out_, bytes.data() + done, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      else
        w = ::write(out_, bytes.data() + done, n);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
      } else if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        continue;
      } else {
        hung_up_ = true;
        return;
      }
    }
  }

  bool OutputEmpty() override {
    if (closed_)
      return true;
    int pending = 0;
    if (kind_ == Kind::kSocket) {
      if (::ioctl(out_, SIOCOUTQ, &pending) != 0)
        return true;
    } else if (kind_ == Kind::kTty || kind_ == Kind::kSerial) {
      if (::ioctl(out_, TIOCOUTQ, &pending) != 0)
        return true;
    }
    return pending == 0;
  }

  void PurgeOutput() override {
    if (!closed_ && (kind_ == Kind::kTty || kind_ == Kind::kSerial))
      ::tcflush(out_, TCOFLUSH);
  }

  void SetBreak(bool on) override {
    if (!closed_ && (kind_ == Kind::kTty || kind_ == Kind::kSerial))
      ::ioctl(out_, on ? TIOCSBRK : TIOCCBRK);
  }

  void SetDtr(bool raise) override {
    if (closed_)
      return;
    if (kind_ == Kind::kSerial) {
      int bit = TIOCM_DTR;
      ::ioctl(in_, raise ? TIOCMBIS : TIOCMBIC, &bit);
      return;
    }
    if (raise)
      return;
    // No modem lines: lowering DTR ends the connection as far as the door is concerned.
    if (kind_ == Kind::kSocket)
      ::shutdown(out_, SHUT_RDWR);
    hung_up_ = true;
  }

  void Close() override {
    if (closed_)
      return;
    closed_ = true;
    if (tty_slot_ >= 0)
      tty_state::Restore(tty_slot_);
    tty_slot_ = -1;
    if (owns_) {
      ::close(in_);
      if (out_ != in_)
        ::close(out_);
    }
  }

  int PollDescriptor() const override { return closed_ ? -1 : in_; }

private:
  void MakeRaw() {
    tty_slot_ = tty_state::Save(in_);
    termios t{};
    if (::tcgetattr(in_, &t) != 0)
      return;
    const speed_t in_speed = ::cfgetispeed(&t);
    const speed_t out_speed = ::cfgetospeed(&t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, in_speed); // the speed stays as the BBS left it
    ::cfsetospeed(&t, out_speed);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(in_, TCSANOW, &t);
  }

  void Fill() {
    if (closed_ || hung_up_)
      return;
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
      return;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        hung_up_ = true;
      return;
    }
    std::uint8_t buf[256];
    const ssize_t r = ::read(in_, buf, sizeof buf);
    if (r > 0) {
      input_.insert(input_.end(), buf, buf + r);
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      hung_up_ = true; // end of file or I/O error: the peer is gone
    }
  }

  int in_;
  int out_;
  bool owns_;
  Kind kind_ = Kind::kOther;
  int tty_slot_ = -1;
  bool closed_ = false;
  bool hung_up_ = false;
  std::deque<std::uint8_t> input_;
};

void SetError(std::string *error, std::string text) {
  if (error)
    *error = std::move(text);
}

} // namespace

std::unique_ptr<Line> OpenLine(std::string_view line_name, std::string *error) {
  if (line_name.empty() || line_name == "stdio") {
    if (!ValidDescriptor(STDIN_FILENO) || !ValidDescriptor(STDOUT_FILENO)) {
      SetError(error, "standard input or output is closed");
      return nullptr;
    }
    return std::make_unique<DescriptorLine>(STDIN_FILENO, STDOUT_FILENO, false);
  }
  const bool telnet = line_name.substr(0, 7) == "telnet:";
  if (telnet || line_name.substr(0, 3) == "fd:") {
    int fd = -1;
    const std::string_view num = line_name.substr(telnet ? 7 : 3);
    const auto res = std::from_chars(num.data(), num.data() + num.size(), fd);
    if (res.ec != std::errc() || res.ptr != num.data() + num.size() || !ValidDescriptor(fd)) {
      SetError(error, "no open descriptor " + std::string(num));
      return nullptr;
    }
    auto raw = std::make_unique<DescriptorLine>(fd, fd, false);
    if (telnet)
      return MakeTelnetLine(std::move(raw));
    return raw;
  }
  const std::string path(line_name);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open " + path);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1)
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<DescriptorLine>(fd, fd, true);
}

namespace {

// Two open files are one endpoint: the same terminal or device (whichever node opened it), or
// the same socket, pipe or file.
bool SameEndpoint(const struct stat &a, const struct stat &b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode))
    return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsProcessTty(const struct stat &st) {
  return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0); // /dev/tty
}

// Descriptor line_fd (or, without one, the device `line`) against the descriptor's `st`.
bool Reaches(const struct stat &st, int line_fd, const struct stat &line) {
  if (SameEndpoint(st, line))
    return true;
  if (!IsProcessTty(st) && !IsProcessTty(line))
    return false;
  // /dev/tty on one side: it is the line when the line is the controlling terminal. A device
  // named by path is not opened to find out (that could change its modem lines): a terminal
  // there counts as the line.
  if (line_fd < 0)
    return S_ISCHR(line.st_mode);
  return ::isatty(line_fd) == 1 && ::tcgetsid(line_fd) == ::getsid(0);
}

} // namespace

DescriptorKind KindOfDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0)
    return DescriptorKind::kClosed;
  if (S_ISSOCK(st.st_mode))
    return DescriptorKind::kSocket;
  if (::isatty(fd) == 1)
    return DescriptorKind::kTerminal;
  if (S_ISFIFO(st.st_mode))
    return DescriptorKind::kPipe;
  if (S_ISREG(st.st_mode))
    return DescriptorKind::kRegularFile;
  return DescriptorKind::kOther;
}

bool DescriptorReachesLine(int fd, std::string_view line_name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return true;
  auto reaches_fd = [&st](int line_fd) {
    struct stat line {};
    return ::fstat(line_fd, &line) == 0 && Reaches(st, line_fd, line);
  };
  if (line_name.empty() || line_name == "stdio")
    return reaches_fd(STDIN_FILENO) || reaches_fd(STDOUT_FILENO);
  if (line_name.substr(0, 3) == "fd:") {
    int line_fd = -1;
    const std::string_view num = line_name.substr(3);
    const auto res = std::from_chars(num.data(), num.data() + num.size(), line_fd);
    return res.ec == std::errc() && res.ptr == num.data() + num.size() && line_fd >= 0 &&
           reaches_fd(line_fd);
  }
  struct stat line {};
  return ::stat(std::string(line_name).c_str(), &line) == 0 && Reaches(st, -1, line);
}

bool WaitReadable(std::initializer_list<int> descriptors, int timeout_ms, Clock &clock) {
  pollfd fds[8];
  nfds_t n = 0;
  for (int fd : descriptors)
    if (fd >= 0 && n < 8)
      fds[n++] = pollfd{fd, POLLIN, 0};
  if (n == 0) {
    if (timeout_ms > 0)
      clock.Sleep(static_cast<std::uint32_t>(timeout_ms));
    return false;
  }
  return ::poll(fds, n, timeout_ms < 0 ? 0 : timeout_ms) > 0;
}

} // namespace zevano::platform
