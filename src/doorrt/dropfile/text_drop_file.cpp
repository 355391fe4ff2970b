#include "doorrt/dropfile/text_drop_file.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/text_helpers.h"

namespace zevano::doorrt::dropfile {
namespace {

using platform::Access;
using platform::File;
using platform::Share;

// No drop file comes near these; a bigger one is not a drop file.
constexpr std::size_t kMaxFileSize = 16 * 1024;
constexpr std::size_t kMaxLineLength = 255;
constexpr std::size_t kMaxNameLength = 35;   // the caller's name in the door's records
constexpr std::uint16_t kTelnetBaud = 38400; // a remote call without a rate still needs one

constexpr int kDoor32Lines = 11;
constexpr int kDoorSysShortLines = 31;
constexpr int kDoorSysAliasLine = 36;
constexpr int kDorInfoLines = 12; // up to the minutes left; the thirteenth is often missing

// A failure while reading one line of the file.
struct LineError {
  int line;
  std::string what;
};

class Lines {
public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  [[nodiscard]] int Count() const { return static_cast<int>(lines_.size()); }
  // Line n (1-based), blanks at both ends trimmed.
  [[nodiscard]] std::string Text(int n) const {
    return records::Trim(lines_[static_cast<std::size_t>(n - 1)]);
  }
  // A number in [min, max]; a line of blanks is not one.
  [[nodiscard]] long Number(int n, std::string_view what, long min, long max) const {
    const std::string t = Text(n);
    long v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc{} || end != t.data() + t.size())
      throw LineError{n, std::string(what) + " is not a number: \"" + Shown(t) + "\""};
    if (v < min || v > max)
      throw LineError{n, std::string(what) + " " + std::to_string(v) + " is outside " +
                             std::to_string(min) + ".." + std::to_string(max)};
    return v;
  }
  // A name: printable, not empty unless allowed, at most 35 characters.
  [[nodiscard]] std::string Name(int n, std::string_view what, bool may_be_empty) const {
    const std::string t = Text(n);
    if (t.empty() && !may_be_empty)
      throw LineError{n, "no " + std::string(what)};
    if (t.size() > kMaxNameLength)
      throw LineError{n, std::string(what) + " is longer than " + std::to_string(kMaxNameLength) +
                             " characters"};
    return t;
  }
  // Outside text in a message: a few characters only (the file may be another one behind a
  // symlink, and its lines are nobody's business), control characters as '?'.
  static std::string Shown(std::string_view t) {
    constexpr std::size_t kShownLength = 20;
    std::string out(t.substr(0, kShownLength));
    for (char &c : out)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F)
        c = '?';
    if (t.size() > kShownLength)
      out += "...";
    return out;
  }

private:
  std::vector<std::string> lines_;
};

// Splits at LF (a CR before it goes too); a line with control characters other than a tab,
// or longer than 255 characters, is refused: it would shift or garble every later field.
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last)
      end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    const int number = static_cast<int>(lines.size()) + 1;
    if (line.size() > kMaxLineLength)
      throw LineError{number, "longer than " + std::to_string(kMaxLineLength) + " characters"};
    for (const char c : line) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7F)
        throw LineError{number, "holds a control character"};
    }
    // A DOS end-of-file mark ends the file.
    if (line == "\x1A" && last)
      break;
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

void NeedLines(const Lines &l, int count) {
  if (l.Count() < count)
    throw LineError{l.Count() + 1, "missing (the file has " + std::to_string(l.Count()) +
                                       " lines, " + std::to_string(count) + " are needed)"};
}

std::uint16_t Word(long v) { return static_cast<std::uint16_t>(std::min(v, 65535L)); }

// "COMn:" (or "COMn"); COM0 is a local logon.
std::uint8_t ComPort(const Lines &l, int n) {
  const std::string t = records::UpCaseText(l.Text(n));
  std::string digits = t.substr(0, 3) == "COM" ? t.substr(3) : std::string();
  if (!digits.empty() && digits.back() == ':')
    digits.pop_back();
  int port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || port < 0 ||
      port > 255)
    throw LineError{n, "comm port is not COM0: to COM255: \"" + Lines::Shown(t) + "\""};
  return static_cast<std::uint8_t>(port);
}

void SetEmulation(TextDropFields &f, long emulation) {
  // RIP and Max Graphics terminals take ANSI; AVATAR callers get ANSI too, as RemoteAccess sets it.
  f.ansi = emulation != 0;
  f.avatar = emulation == 2;
}

bool IsLine(platform::DescriptorKind kind) {
  return kind == platform::DescriptorKind::kSocket || kind == platform::DescriptorKind::kTerminal;
}

std::string_view KindText(platform::DescriptorKind kind) {
  switch (kind) {
  case platform::DescriptorKind::kClosed:
    return "not open";
  case platform::DescriptorKind::kPipe:
    return "a pipe";
  case platform::DescriptorKind::kRegularFile:
    return "a file";
  case platform::DescriptorKind::kSocket:
  case platform::DescriptorKind::kTerminal:
  case platform::DescriptorKind::kOther:
    break;
  }
  return "no socket or terminal";
}

// The caller's line from DOOR32.SYS comm type 1 or 2 and the handle on line 2: the handle when
// it is an open socket or terminal, else standard input and output when they are one.
void ChooseDoor32Line(const Lines &l, long comm, const LineCheck &check, TextDropFields &f) {
  if (check.given)
    return; // ZEVANO_LINE names the line
  const long handle = l.Number(2, "comm handle", -0x7FFFFFFF, 0x7FFFFFFF);
  const std::string prefix = comm == 2 ? "telnet:" : "fd:";
  std::string why;
  if (handle < 0 || handle > 65535) {
    why = "comm handle " + std::to_string(handle) + " names no descriptor";
  } else if (!check.probe) {
    f.line_name = prefix + std::to_string(handle);
    return;
  } else if (const auto kind = check.probe(static_cast<int>(handle)); IsLine(kind)) {
    f.line_name = prefix + std::to_string(handle);
    return;
  } else {
    why = "comm handle " + std::to_string(handle) + " is " + std::string(KindText(kind));
  }
  if (check.probe && IsLine(check.probe(0)) && IsLine(check.probe(1))) {
    f.line_name = "stdio";
    f.line_note = "line 2: " + why + "; the caller's line is standard input and output";
    return;
  }
  throw LineError{2, why + ", and standard input and output are no socket or terminal either"};
}

void ParseDoor32(const Lines &l, const LineCheck &check, TextDropFields &f) {
  NeedLines(l, kDoor32Lines);
  const long comm = l.Number(1, "comm type", 0, 2);
  const long baud = l.Number(3, "baud rate", 0, 0x7FFFFFFF);
  f.name = l.Name(6, "caller's real name", false);
  f.alias = l.Name(7, "caller's alias", true);
  f.security = Word(l.Number(8, "security level", 0, 65535));
  f.minutes_left = Word(l.Number(9, "time left", 0, 0x7FFFFFFF));
  SetEmulation(f, l.Number(10, "emulation", 0, 4));
  f.node = static_cast<std::uint8_t>(l.Number(11, "node number", 0, 255));
  if (comm == 0)
    return; // local: no line, baud rate 0
  f.baud = baud > 0 ? static_cast<std::uint32_t>(baud) : kTelnetBaud;
  ChooseDoor32Line(l, comm, check, f);
}

void ParseDoorSys(const Lines &l, TextDropFields &f) {
  NeedLines(l, kDoorSysShortLines);
  f.com_port = ComPort(l, 1);
  const long baud = l.Number(2, "baud rate", 0, 0x7FFFFFFF);
  f.node = static_cast<std::uint8_t>(l.Number(4, "node number", 0, 255));
  f.name = l.Name(10, "caller's name", false);
  f.location = l.Text(11).substr(0, 25);
  f.voice_phone = l.Text(12);
  f.data_phone = l.Text(13);
  f.security = Word(l.Number(15, "security level", 0, 65535));
  f.minutes_left = Word(l.Number(19, "minutes left", 0, 0x7FFFFFFF));
  const std::string graphics = records::UpCaseText(l.Text(20));
  if (graphics == "GR" || graphics == "RIP") {
    SetEmulation(f, 1); // no AVATAR in this format
  } else if (graphics == "NG" || graphics == "7E") {
    SetEmulation(f, 0);
  } else {
    throw LineError{20,
                    "graphics mode is not GR, NG, RIP or 7E: \"" + Lines::Shown(graphics) + "\""};
  }
  f.screen_length = Word(l.Number(21, "screen length", 0, 255));
  if (l.Count() >= kDoorSysAliasLine)
    f.alias = l.Name(kDoorSysAliasLine, "caller's alias", true);
  if (f.com_port != 0 && baud > 0)
    f.baud = static_cast<std::uint32_t>(baud);
}

void ParseDorInfo(const Lines &l, bool graphics_2_is_avatar, TextDropFields &f) {
  NeedLines(l, kDorInfoLines);
  f.bbs_name = l.Text(1).substr(0, 30);
  f.sysop_name = records::Trim(l.Text(2) + " " + l.Text(3));
  f.com_port = ComPort(l, 4);
  // "38400 BAUD,N,8,1": the rate is the leading number.
  const std::string rate = l.Text(5);
  long baud = 0;
  std::from_chars(rate.data(), rate.data() + rate.size(), baud);
  // No line runs faster; a bigger number would wrap to a local login.
  if (baud > 0x7FFFFFFF)
    baud = 0;
  // Hosts without last names write the login name as first and as last name.
  f.name = l.Text(7) == l.Text(8) ? l.Text(7) : records::Trim(l.Text(7) + " " + l.Text(8));
  if (f.name.empty())
    throw LineError{7, "no caller's name"};
  if (f.name.size() > kMaxNameLength)
    throw LineError{7, "caller's name is longer than " + std::to_string(kMaxNameLength) +
                           " characters"};
  f.location = l.Text(9).substr(0, 25);
  // 0 ASCII, 1 ANSI, 3 AVATAR with ANSI; 2 is AVATAR to RemoteAccess but ANSI colour to RBBS
  // and the Linux hosts that write this file alone: AVATAR only where the board says so.
  const long emulation = l.Number(10, "emulation", 0, 3);
  SetEmulation(f, emulation >= 2 && graphics_2_is_avatar ? 2 : emulation == 0 ? 0 : 1);
  f.security = Word(l.Number(11, "security level", 0, 65535));
  f.minutes_left = Word(l.Number(12, "minutes left", 0, 0x7FFFFFFF));
  if (f.com_port != 0)
    f.baud = baud > 0 ? static_cast<std::uint32_t>(baud) : kTelnetBaud;
}

std::string Upper(std::string_view s) { return records::UpCaseText(s); }

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<DropFileKind> KindOfName(std::string_view file_name) {
  const std::string n = Upper(file_name);
  if (n == "DOOR32.SYS")
    return DropFileKind::kDoor32;
  if (n == "DOOR.SYS")
    return DropFileKind::kDoorSys;
  // Some boards number DORINFO by node (DORINFO2.DEF); the layout is the same.
  if (n.size() == 12 && n.starts_with("DORINFO") && n.ends_with(".DEF"))
    return DropFileKind::kDorInfo;
  return std::nullopt;
}

// DORINFO<x>.DEF numbers the file by node: 1 to 9, 0 for node 10, a, b, ... from node 11.
std::optional<std::uint8_t> NodeOfDorInfoName(std::string_view file_name) {
  const std::string n = Upper(file_name);
  if (n.size() != 12 || !n.starts_with("DORINFO") || !n.ends_with(".DEF"))
    return std::nullopt;
  const char x = n[7];
  if (x >= '1' && x <= '9')
    return static_cast<std::uint8_t>(x - '0');
  if (x == '0')
    return 10;
  if (x >= 'A' && x <= 'Z')
    return static_cast<std::uint8_t>(11 + (x - 'A'));
  return std::nullopt;
}

} // namespace

std::string_view DropFileName(DropFileKind kind) {
  switch (kind) {
  case DropFileKind::kExitInfo:
    return "EXITINFO.BBS";
  case DropFileKind::kDoor32:
    return "DOOR32.SYS";
  case DropFileKind::kDoorSys:
    return "DOOR.SYS";
  case DropFileKind::kDorInfo:
    return "DORINFO1.DEF";
  }
  return "";
}

TextDropResult ParseTextDropFile(DropFileKind kind, std::string_view bytes,
                                 std::string_view file_label, const ReadOptions &options) {
  TextDropResult result;
  try {
    const Lines lines(SplitLines(bytes));
    TextDropFields f;
    switch (kind) {
    case DropFileKind::kDoor32:
      ParseDoor32(lines, options.line, f);
      break;
    case DropFileKind::kDoorSys:
      ParseDoorSys(lines, f);
      break;
    case DropFileKind::kDorInfo:
      ParseDorInfo(lines, options.dorinfo_avatar, f);
      break;
    case DropFileKind::kExitInfo:
      return {std::nullopt, "EXITINFO.BBS is not a text drop file"};
    }
    if (!f.line_note.empty())
      f.line_note = std::string(file_label) + " " + f.line_note;
    if (options.use_alias && !f.alias.empty())
      f.name = f.alias;
    result.fields = std::move(f);
  } catch (const LineError &e) {
    result.error = std::string(file_label) + " line " + std::to_string(e.line) + ": " + e.what;
  }
  return result;
}

DropFileSearch FindTextDropFile(std::string_view start_dir,
                                const std::optional<std::string> &named) {
  DropFileSearch search;
  std::string dir(start_dir);
  if (named && !named->empty()) {
    const platform::PathKind what = platform::KindOfPath(*named);
    if (what == platform::PathKind::kDirectory) {
      dir = platform::WithDirSeparator(*named);
    } else if (what == platform::PathKind::kMissing) {
      search.error = "ZEVANO_DROPFILE=" + *named + ": no such file or directory";
      return search;
    } else if (what != platform::PathKind::kRegular) {
      search.error = "ZEVANO_DROPFILE=" + *named + ": " +
                     std::string(platform::PathKindText(what)) + ", not a drop file";
      return search;
    } else if (const auto kind = KindOfName(BaseName(platform::ResolvePath(*named)))) {
      search.kind = kind;
      search.path = *named;
      return search;
    } else {
      search.error = "ZEVANO_DROPFILE=" + *named +
                     ": not a drop file the door reads (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF)";
      return search;
    }
  }
  for (const DropFileKind kind :
       {DropFileKind::kDoor32, DropFileKind::kDoorSys, DropFileKind::kDorInfo}) {
    const std::string path = dir + std::string(DropFileName(kind));
    // DORINFO1.DEF beside an EXITINFO.BBS belongs to RemoteAccess (whose CONFIG.RA is then
    // missing): only on its own is it the caller's drop file.
    if (kind == DropFileKind::kDorInfo &&
        platform::FileExists(dir + std::string(DropFileName(DropFileKind::kExitInfo))))
      break;
    const platform::PathKind what = platform::KindOfPath(path);
    if (what == platform::PathKind::kRegular || platform::FileExists(path)) {
      search.kind = kind;
      search.path = path;
      return search;
    }
    // Something else under the name is no drop file, and no reason to take the next one.
    if (what != platform::PathKind::kMissing) {
      search.error = path + ": " + std::string(platform::PathKindText(what)) + ", not a drop file";
      return search;
    }
  }
  if (named && !named->empty())
    search.error = "ZEVANO_DROPFILE=" + *named + ": no DOOR32.SYS, DOOR.SYS or DORINFO1.DEF there";
  return search;
}

TextDropFile::TextDropFile(DropFileKind kind, std::string path, bool use_alias,
                           platform::Clock &clock)
    : kind_(kind), path_(std::move(path)), clock_(clock) {
  options_.use_alias = use_alias;
}

TextDropFile::TextDropFile(DropFileKind kind, std::string path, ReadOptions options,
                           platform::Clock &clock)
    : kind_(kind), path_(std::move(path)), options_(std::move(options)), clock_(clock) {}

std::optional<DropFileReader::Failure> TextDropFile::ReadCaller(DropFileSession &session) {
  if (fields_)
    return std::nullopt;
  File f;
  // A FIFO or a device planted under the name must neither block the start nor feed it.
  if (const int rc = f.OpenRegular(path_, Access::kReadOnly, Share::kDenyWrite); rc != 0) {
    const platform::PathKind what = platform::KindOfPath(path_);
    if (what != platform::PathKind::kRegular && what != platform::PathKind::kMissing)
      return Failure{"\xFE " + path_ + ": " + std::string(platform::PathKindText(what)) +
                         ", not a drop file",
                     true};
    return Failure{"\xFE Error opening " + path_ + "! (READ)", true};
  }
  std::string bytes(kMaxFileSize + 1, '\0');
  const std::size_t got =
      ReadUpTo(f, std::span(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size()));
  f.Close();
  if (got > kMaxFileSize)
    return Failure{"\xFE " + path_ + ": longer than " + std::to_string(kMaxFileSize) +
                       " bytes, not a drop file",
                   true};
  bytes.resize(got);
  TextDropResult parsed = ParseTextDropFile(kind_, bytes, path_, options_);
  if (!parsed.fields)
    return Failure{"\xFE " + parsed.error, true};
  fields_ = std::move(parsed.fields);
  if (kind_ == DropFileKind::kDorInfo && !fields_->node)
    fields_->node = NodeOfDorInfoName(BaseName(path_));
  const TextDropFields &d = *fields_;

  // The caller as the runtime and the door read it, in the shape of RemoteAccess's record.
  ExitInfo &x = session.exit_info;
  x.Zero();
  x.SetWord(exit_info_offset::kBaudRate, Word(static_cast<long>(d.baud)));
  x.SetText<35>(exit_info_offset::kUserName, d.name);
  x.SetText<35>(exit_info_offset::kHandle, d.alias);
  x.SetText<25>(exit_info_offset::kLocation, d.location);
  x.SetDataPhone(d.data_phone.substr(0, 15));
  x.SetVoicePhone(d.voice_phone.substr(0, 15));
  x.SetSecurity(d.security);
  x.SetMinutesLeft(d.minutes_left == 0 ? 1 : d.minutes_left);
  x.SetWord(exit_info_offset::kScreenLength, d.screen_length == 0 ? 24 : d.screen_length);
  if (d.ansi)
    x.SetByte(exit_info_offset::kAttribute, kUserAttrAnsi);
  if (d.avatar)
    x.SetByte(exit_info_offset::kAttribute2, kUserAttr2Avatar);
  // The login is the door's start: the drop file does not say when the call began.
  const platform::DateTime now = clock_.Now();
  auto two = [](int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  };
  x.SetText<5>(exit_info_offset::kLoginTime, two(now.hour) + ":" + two(now.minute));
  x.SetText<8>(exit_info_offset::kLoginDate,
               two(now.month) + "-" + two(now.day) + "-" + two(now.year % 100));
  return std::nullopt;
}

void TextDropFile::ReadSession(DropFileSession &session) {
  session.kind = kind_;
  if (!fields_)
    return;
  session.com_port = fields_->com_port;
  session.node_number = fields_->node;
  session.line_name = fields_->line_name;
}

} // namespace zevano::doorrt::dropfile
