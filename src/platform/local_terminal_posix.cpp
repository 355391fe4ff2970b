#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/local_terminal.h"
#include "platform/tty_state.h"
#include "platform/write_fully_posix.h"

namespace zevano::platform {
namespace {

// PC colour numbers 0-7 as ANSI colour digits.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Written when the terminal is given back: attributes off, line wrap and cursor back on.
constexpr std::string_view kResetText = "\x1b[0m\x1b[?7h\x1b[?25h\r\n";

std::uint64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1'000'000);
}

void AppendNumber(std::string &out, int n) { out += std::to_string(n); }

// SGR for a PC attribute: bright foregrounds as 90-97, blink as 5.
void AppendAttribute(std::string &out, std::uint8_t attr) {
  out += "\x1b[0;";
  AppendNumber(out, ((attr & 0x08) ? 90 : 30) + kAnsiOfPc[attr & 7]);
  out += ';';
  AppendNumber(out, 40 + kAnsiOfPc[(attr >> 4) & 7]);
  if (attr & 0x80)
    out += ";5";
  out += 'm';
}

class PosixTerminal final : public LocalTerminal {
public:
  PosixTerminal(int in_fd, int out_fd, bool owns) : in_(in_fd), out_(out_fd), owns_(owns) {
    slot_ = tty_state::Save(in_, kResetText);
    termios t{};
    if (::tcgetattr(in_, &t) == 0) {
      ::cfmakeraw(&t);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      ::tcsetattr(in_, TCSANOW, &t);
    }
    // Attributes off, no line wrap (the last cell must not scroll), cleared.
    WriteOut("\x1b[0m\x1b[?7l\x1b[2J\x1b[H");
  }
  ~PosixTerminal() override { Close(); }

  void Render(const ScreenCells &cells, int column, int row) override {
    if (closed_)
      return;
    std::string out;
    FollowSize(cells, out);
    int at_col = -1;
    int at_row = -1;
    int attr = -1;
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) {
        const std::size_t i = static_cast<std::size_t>(r * kScreenColumns + c);
        if (valid_ && shown_[i] == cells[i])
          continue;
        if (at_row != r || at_col != c) {
          out += "\x1b[";
          AppendNumber(out, TerminalRow(r + 1));
          out += ';';
          AppendNumber(out, c + 1);
          out += 'H';
        }
        if (attr != cells[i].attr) {
          AppendAttribute(out, cells[i].attr);
          attr = cells[i].attr;
        }
        out += Cp437GlyphToUtf8(cells[i].ch);
        at_row = r;
        at_col = c + 1;
        shown_[i] = cells[i];
      }
    }
    valid_ = true;
    if (!out.empty() || column != cursor_col_ || row != cursor_row_) {
      out += "\x1b[";
      AppendNumber(out, TerminalRow(row));
      out += ';';
      AppendNumber(out, column);
      out += 'H';
      cursor_col_ = column;
      cursor_row_ = row;
      WriteOut(out);
    }
  }

  std::optional<LocalKey> ReadKey() override {
    if (closed_)
      return std::nullopt;
    if (!eof_) {
      pollfd p{in_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        if (p.revents & POLLIN) {
          char buf[64];
          const ssize_t n = ::read(in_, buf, sizeof buf);
          if (n > 0)
            decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), MonotonicMs());
          else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            eof_ = true; // the sysop's terminal is gone: go on without a keyboard
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
          eof_ = true;
        }
      }
    }
    return decoder_.Next(MonotonicMs());
  }

  int PollDescriptor() const override { return closed_ || eof_ ? -1 : in_; }
  int PendingMs() const override { return decoder_.PendingMs(MonotonicMs()); }
  void Beep() override { WriteOut("\a"); }
  void DiscardTypedKeys() override {
    if (!closed_)
      ::tcflush(in_, TCIFLUSH);
    decoder_ = KeyDecoder();
  }

  void Close() override {
    if (closed_)
      return;
    closed_ = true;
    if (slot_ >= 0)
      tty_state::Restore(slot_);
    else
      WriteOut(kResetText);
    if (owns_)
      ::close(in_);
  }

private:
  void WriteOut(std::string_view s) { (void)posix::WriteFully(out_, s.data(), s.size()); }

  // Row 24 and 25 (the status line) go to the terminal's last two rows when it has more.
  [[nodiscard]] int TerminalRow(int row) const {
    return row > kScreenRows - 2 && rows_ > kScreenRows ? row + rows_ - kScreenRows : row;
  }

  // A terminal of another size: drawn anew for it. One smaller than 80 x 25 is told once, on
  // its first row, which the view then leaves until the screen's own first row changes.
  void FollowSize(const ScreenCells &cells, std::string &out) {
    winsize ws{};
    const bool known = ::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    const int rows = known ? ws.ws_row : kScreenRows;
    const int columns = known ? ws.ws_col : kScreenColumns;
    if (rows == rows_ && columns == columns_)
      return;
    const bool first = rows_ == 0;
    rows_ = rows;
    columns_ = columns;
    if (!first) {
      out += "\x1b[0m\x1b[2J";
      valid_ = false;
    }
    if ((rows >= kScreenRows && columns >= kScreenColumns) || size_told_)
      return;
    size_told_ = true;
    out += "\x1b[0m\x1b[1;1H\x1b[2KThe local view needs a terminal of 80x25 (this one is " +
           std::to_string(columns) + "x" + std::to_string(rows) + ").";
    for (int c = 0; c < kScreenColumns; ++c)
      shown_[static_cast<std::size_t>(c)] = cells[static_cast<std::size_t>(c)];
    for (int r = 1; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenColumns; ++c)
        shown_[static_cast<std::size_t>(r * kScreenColumns + c)] = ScreenCell{0, 0xFF};
    valid_ = true;
  }

  int in_;
  int out_;
  bool owns_;
  int slot_ = -1;
  bool closed_ = false;
  bool eof_ = false;
  bool valid_ = false;
  int cursor_col_ = -1;
  int cursor_row_ = -1;
  int rows_ = 0; // the terminal's size when last drawn; 0 before the first drawing
  int columns_ = 0;
  static inline bool size_told_ = false; // once a run, also across a terminal taken again
  ScreenCells shown_{};
  KeyDecoder decoder_;
};

} // namespace

bool StdioIsTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<LocalTerminal> OpenLocalTerminal(std::string_view where) {
  if (where.empty() || where == "stdio") {
    if (!StdioIsTerminal())
      return nullptr;
    return std::make_unique<PosixTerminal>(STDIN_FILENO, STDOUT_FILENO, false);
  }
  const std::string path(where);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  if (::isatty(fd) != 1) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixTerminal>(fd, fd, true);
}

} // namespace zevano::platform
