// zevfix: writes and shows the binary files of a BBS installation for tests, demos and
// benchmarks, through the project's own record encoders.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/text_helpers.h"
#include "testing/bbs_fixture.h"
#include "testing/drop_files.h"

namespace zevano::testing {
namespace {

using records::ShortText;

// Written by hand, not derived from the command table in Run or from the option lists, so a new
// command or option has to be entered here as well.
constexpr const char *kUsage = R"(usage: zevfix COMMAND FILE [options]

Writing (record commands append to FILE, or create it; --create starts it empty):
  config-ra FILE [--create] [--version V] [--sysdir D] [--msgdir D] [--textdir D]
                 [--name N] [--address Z:N/F.P] [--logfile F] [--nodedir D]
                 [--multiline 0|1] [--status-colours FORE|BACK|CHATFORE|CHATBACK]
      CONFIG.RA; an existing file keeps every field not given (use --create for a new one).
      V may be decimal or 0x-hex (default of a new file: 0x0250).
  users FILE [--create] --user "Name|Location|DataPhone|VoicePhone[|Security[|Flags]]" ...
      USERS.BBS records; Flags like "A1B8" (set letter, flag number).
  lastcall FILE [--create] --call "Name|Speed|hh:mm|hh:mm" ...
      LASTCALL.BBS records: name, connection speed (0 = local), logon, logoff.
  messages-ra FILE [--create] --area "Number|Type|Attribute|JamBase[|Name]" ...
      MESSAGES.RA records; Type 1 = netmail, Attribute 0x80 = JAM.
  area-change FILE [--create] --change "Name|AreaCode|MM-DD|hh:mm" ...
      NNEWNMBR.TDT records.
  cdb FILE [--create] --call "Name|AreaCode|DD.MM.YYYY|hh:mm|Seconds|Period|Zone|Units" ...
      ZEVANO.CDB records.
  usr FILE [--create] --caller "Name|AreaCode|DD.MM.YY[|StatementDay[|Deleted]]" ...
      ZEVANO.USR records.
  drop-files DIR --user "Name|Location|DataPhone|VoicePhone[|Security[|Flags]]"
                 [--baud N] [--login hh:mm] [--date MM-DD-YY] [--minutes N]
                 [--terminal ansi|avatar|both|plain] [--com N] [--status N]
      The drop files RemoteAccess leaves for a door in the node directory DIR:
      EXITINFO.BBS for that caller (baud 0 = local login; default 19200, the login
      12:00 on 12-24-96, 60 minutes left, ANSI, the sysop's status line on page 1;
      --status 10 or 0: switched off) and DORINFO1.DEF (COM1).
  language-ra FILE --language "Name|RalFile|TextDir" ...
      LANGUAGE.RA, created anew: one record per language, in the order given
      (language number 1 first); RalFile names the .RAL file as RemoteAccess does.
  tree DIR [--drive C]
      A whole BBS tree (CONFIG.RA, empty USERS.BBS and LASTCALL.BBS); prints the
      environment (RA=..., ZEVANO_DIR=..., drive mapping) a program run needs.

Showing (one line per record, numbered from 1; --raw keeps code page 437 bytes):
  dump-cdb FILE   dump-usr FILE   dump-area-change FILE   dump-users FILE
  dump-lastcall FILE   dump-messages-ra FILE   dump-config-ra FILE

Generating large files for benchmarks (created anew; names "Gen User 000001" ...):
  gen-users FILE N [--seed S]     N USERS.BBS records
  gen-cdb FILE N [--users M] [--seed S]   N ZEVANO.CDB records of M callers (default 1000)
  gen-usr FILE N                  N ZEVANO.USR records

Names and texts given in UTF-8 are stored in code page 437. Exit code 0, 2 on bad usage,
1 when a file cannot be written or read.
)";

// Thrown for mistakes in the command line, as opposed to files that cannot be read or written;
// main gives the two different exit codes.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- text conversion ----

// UTF-8 text to code page 437; bytes that are not valid UTF-8 are taken as they are.
std::string ToCp437(std::string_view utf8) {
  // Built once, on the first call, by turning Cp437ToUnicode around for the upper half of the code
  // page. ASCII is not in it, as those characters are copied directly below. emplace keeps an
  // existing entry, so the lowest byte would win if two stood for one character.
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> t;
    for (int b = 0x80; b <= 0xFF; ++b) {
      t.emplace(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)),
                static_cast<std::uint8_t>(b));
    }
    return t;
  }();
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<std::uint8_t>(utf8[i]);
    // The lead byte tells the length of the sequence: 0xC3 starts two bytes, 0xE2 three, 0xF0
    // four.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t cp = c;
    // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 occur only in overlong forms, so a
    // lead byte starts at 0xC2. The sequence must also end within the text, because the loop below
    // reads utf8[i + k] without a check of its own.
    bool valid = c < 0x80 || (c >= 0xC2 && i + len <= utf8.size());
    if (c >= 0x80 && valid) {
      // The mask keeps the payload bits of the lead byte, and each further byte adds six. For the
      // two bytes C3 B6 (ö): 0xC3 & 0x1F = 3, then (3 << 6) | 0x36 = 0xF6, which the table turns
      // into the code page 437 byte 0x94.
      cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < len && valid; ++k) {
        const auto cc = static_cast<std::uint8_t>(utf8[i + k]);
        valid = (cc & 0xC0) == 0x80;
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (!valid) {
      // Only this one byte is consumed and decoding starts afresh at the next. That is how text
      // already in code page 437 gets through: a lone 0x94 between ASCII letters is copied
      // unchanged.
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else {
      const auto it = table.find(cp);
      // A valid character that the code page lacks becomes a single question mark, however many
      // bytes it had: the three bytes of the euro sign give one '?'.
      out.push_back(it != table.end() ? static_cast<char>(it->second) : '?');
    }
    i += len;
  }
  return out;
}

// The line formatters get nothing but a record, so the switch reaches Show through this variable.
// Options sets it while parsing, which comes before a command prints its first line.
bool g_raw = false;

std::string Show(std::string_view cp437) {
  return g_raw ? std::string(cp437) : platform::Cp437ToUtf8(cp437);
}

// A value for a key=value line: quoted when empty or holding blanks, quotes or backslashes.
std::string Value(std::string_view cp437) {
  // An empty value is quoted as well, so that a key is never followed by nothing. Escaping is done
  // on the code page 437 bytes before Show converts them; A "B" comes out as "A \"B\"".
  const bool plain = !cp437.empty() && cp437.find_first_of(" \t\"\\") == std::string_view::npos;
  if (plain)
    return Show(cp437);
  std::string q = "\"";
  for (char c : cp437) {
    if (c == '"' || c == '\\')
      q.push_back('\\');
    q.push_back(c);
  }
  return Show(q + "\"");
}

std::string Number(double v) {
  char buf[64];
  // Whole values print without a decimal point: 12.0 gives 12. Others get up to six significant
  // digits: 2.5 stays 2.5, and 1234567.5 becomes 1.23457e+06.
  if (v == static_cast<double>(static_cast<long long>(v))) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  } else {
    std::snprintf(buf, sizeof buf, "%.6g", v);
  }
  return buf;
}

// ---- argument parsing ----

std::vector<std::string> SplitFields(std::string_view text, std::size_t min, std::size_t max,
                                     const char *what) {
  // Empty fields count: "a||b" gives three fields, the middle one empty, and an empty text gives
  // one empty field. Each field is converted to code page 437 here, so callers that check a length
  // measure the bytes a record stores, not the UTF-8 the user typed.
  std::vector<std::string> f;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    f.push_back(
        ToCp437(text.substr(start, bar == std::string_view::npos ? text.npos : bar - start)));
    if (bar == std::string_view::npos)
      break;
    start = bar + 1;
  }
  // Equal bounds mean a fixed number of fields, and the message then names just one: "--change
  // needs 4 fields" against "--user needs 4 to 6 fields".
  if (f.size() < min || f.size() > max) {
    throw UsageError(std::string(what) + " needs " + std::to_string(min) +
                     (max > min ? " to " + std::to_string(max) : std::string()) +
                     " fields separated by '|': " + std::string(text));
  }
  return f;
}

long ParseNumber(std::string_view text, const char *what, long min, long max) {
  std::string s(text);
  // The base is chosen here instead of by strtol, whose automatic mode would read a leading 0 as
  // octal: 010 is ten. 0x0250 is read from its third character in base 16 and gives 592. A bare
  // "0x" is too short for the prefix test and fails below, as the decimal 0 is followed by an x.
  int base = 10;
  std::size_t pos = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    pos = 2;
  }
  char *end = nullptr;
  const long v = std::strtol(s.c_str() + pos, &end, base);
  // The first test refuses an empty text, the second anything left over after the digits, as in
  // "12a". A number too large for long comes back from strtol as LONG_MAX, so the range test
  // refuses it whenever max is smaller.
  if (s.size() == pos || *end != '\0' || v < min || v > max) {
    throw UsageError(std::string("bad ") + what + ": " + s);
  }
  return v;
}

// Options of one command: flags, single values, and values that may repeat.
class Options {
public:
  // Reads argv from index first on; the commands pass 2, behind the program and command names. An
  // option's list decides how it is read: a flag stands alone, a value takes the next word and its
  // last use wins, a repeated one collects its values in the order given.
  Options(int argc, char **argv, int first, std::vector<std::string> flags,
          std::vector<std::string> values, std::vector<std::string> repeated) {
    for (int i = first; i < argc; ++i) {
      const std::string a = argv[i];
      // Tested before the command's own lists, so each command accepts it without naming it.
      if (a == "--raw") {
        g_raw = true;
      } else if (Contains(flags, a)) {
        set_[a] = "1";
      } else if (Contains(values, a) || Contains(repeated, a)) {
        if (i + 1 >= argc)
          throw UsageError(a + " needs a value");
        // The next word is taken as the value whatever it looks like: after --name even "--raw" is
        // a name. Moving i on keeps the loop from reading that word again as an option.
        const std::string v = argv[++i];
        if (Contains(repeated, a)) {
          lists_[a].push_back(v);
        } else {
          set_[a] = v;
        }
      } else if (a.rfind("--", 0) == 0) {
        throw UsageError("unknown option " + a);
      } else {
        // A word with a single dash, such as -x, counts as positional too.
        positional_.push_back(a);
      }
    }
  }
  // Tells an option that was not given from one given with an empty value; Get returns an empty
  // string for both.
  [[nodiscard]] bool Has(const std::string &k) const { return set_.count(k) != 0; }
  [[nodiscard]] std::string Get(const std::string &k) const {
    const auto it = set_.find(k);
    return it == set_.end() ? std::string() : it->second;
  }
  [[nodiscard]] const std::vector<std::string> &List(const std::string &k) const {
    // The function returns a reference, so the empty list has to outlive the call.
    static const std::vector<std::string> none;
    const auto it = lists_.find(k);
    return it == lists_.end() ? none : it->second;
  }
  [[nodiscard]] const std::vector<std::string> &Positional() const { return positional_; }

private:
  static bool Contains(const std::vector<std::string> &v, const std::string &s) {
    for (const auto &x : v) {
      if (x == s)
        return true;
    }
    return false;
  }
  std::map<std::string, std::string> set_;
  std::map<std::string, std::vector<std::string>> lists_;
  std::vector<std::string> positional_;
};

// Refusing extra words catches a value whose quotes were forgotten: in --name My BBS the option
// takes "My", and "BBS" would pass for another file. Commands on a directory use this as well.
std::string OnlyFile(const Options &o, std::size_t count = 1) {
  if (o.Positional().size() != count)
    throw UsageError("expected FILE");
  return o.Positional()[0];
}

// ---- writing ----

template <class R, class Make>
int AppendRecords(int argc, char **argv, const char *option, Make make) {
  // R cannot be deduced from the arguments, so the caller names the record type. option is the one
  // repeated option of the command, and make turns each of its values into an R.
  const Options o(argc, argv, 2, {"--create"}, {}, {option});
  const std::string file = OnlyFile(o);
  // Every value is parsed before the file is opened for writing, so a mistake in the last one
  // leaves the file as it was.
  std::vector<R> records;
  for (const std::string &item : o.List(option))
    records.push_back(make(item));
  WriteRecordFile(file, records, !o.Has("--create"));
  return 0;
}

rafiles::NetAddress ParseAddress(std::string_view text) {
  // zone:net/node[.point]
  const auto colon = text.find(':');
  const auto slash = text.find('/');
  // Both separators are required and in this order, which also keeps the lengths computed below
  // from going negative.
  if (colon == text.npos || slash == text.npos || slash < colon) {
    throw UsageError("bad address (zone:net/node.point): " + std::string(text));
  }
  // Looked for only behind the slash, as just the node can carry a point. In 2:240/5.1 the colon
  // is at 1, the slash at 5 and the dot at 7: the net is the 5 - 1 - 1 = 3 characters from 2, the
  // node the 7 - 5 - 1 = 1 character from 6, the point what follows the dot.
  const auto dot = text.find('.', slash);
  rafiles::NetAddress a;
  a.Zone = static_cast<std::uint16_t>(ParseNumber(text.substr(0, colon), "zone", 0, 65535));
  a.Net = static_cast<std::uint16_t>(
      ParseNumber(text.substr(colon + 1, slash - colon - 1), "net", 0, 65535));
  a.Node = static_cast<std::uint16_t>(ParseNumber(
      text.substr(slash + 1, dot == text.npos ? text.npos : dot - slash - 1), "node", 0, 65535));
  if (dot != text.npos) {
    a.Point = static_cast<std::uint16_t>(ParseNumber(text.substr(dot + 1), "point", 0, 65535));
  }
  return a;
}

int CmdConfigRa(int argc, char **argv) {
  const Options o(argc, argv, 2, {"--create"},
                  {"--version", "--sysdir", "--msgdir", "--textdir", "--name", "--address",
                   "--logfile", "--nodedir", "--multiline", "--status-colours"},
                  {});
  const std::string file = OnlyFile(o);
  // Decides two things: whether the record starts from the file's contents, and how WriteConfigRa
  // is told to write it. A missing file is treated as new even without --create.
  const bool patch = !o.Has("--create") && platform::FileExists(file);
  rafiles::ConfigRa c;
  if (patch) {
    // Start from what the file holds (a short file reads as zero-filled).
    platform::File f;
    std::vector<std::uint8_t> block(rafiles::kConfigRaSize, 0);
    std::size_t got = 0;
    if (int rc = f.Open(file, platform::Access::kReadOnly, platform::Share::kDenyNone); rc != 0)
      ThrowFileError("cannot open", file, rc);
    if (int rc = f.Read(block, got); rc != 0)
      ThrowFileError("cannot read", file, rc);
    c = rafiles::ConfigRa::Decode(block);
  } else {
    c.Version = 0x0250;
  }
  // Touches the field only when its option was given; this is what lets a patched file keep all
  // its other values. The length is checked after the conversion, because a letter like ö is two
  // bytes in UTF-8 but one in the record.
  auto text60 = [&](const char *opt, ShortText<60> &field) {
    if (!o.Has(opt))
      return;
    const std::string v = ToCp437(o.Get(opt));
    if (v.size() > 60)
      throw UsageError(std::string(opt) + " longer than 60 characters");
    field = ShortText<60>(v);
  };
  if (o.Has("--version")) {
    c.Version = static_cast<std::uint16_t>(ParseNumber(o.Get("--version"), "version", 0, 65535));
  }
  text60("--sysdir", c.SystemPath);
  text60("--msgdir", c.MsgBasePath);
  text60("--textdir", c.TextPath);
  text60("--logfile", c.LogFileName);
  text60("--nodedir", c.NodeFilesDir);
  if (o.Has("--name"))
    c.BbsName = ShortText<30>(ToCp437(o.Get("--name")));
  if (o.Has("--address"))
    c.Address = ParseAddress(o.Get("--address"));
  if (o.Has("--multiline")) {
    c.MultiLine = static_cast<std::uint8_t>(ParseNumber(o.Get("--multiline"), "multiline", 0, 255));
  }
  if (o.Has("--status-colours")) {
    // FORE|BACK of the status line, then FORE|BACK of its chat request (fore 16-31 blinks).
    const auto f = SplitFields(o.Get("--status-colours"), 4, 4, "--status-colours");
    // The same conversion serves both kinds of colour, the caller giving the highest value: 31 for
    // a foreground, 7 for a background.
    const auto colour = [](const std::string &v, int max) {
      return static_cast<std::uint8_t>(ParseNumber(v, "colour", 0, max));
    };
    c.StatusLineFore = colour(f[0], 31);
    c.StatusLineBack = colour(f[1], 7);
    c.ChatRequestFore = colour(f[2], 31);
    c.ChatRequestBack = colour(f[3], 7);
  }
  // Comes last, when all options have been parsed, so a bad value ends the command before the
  // existing file is changed.
  WriteConfigRa(file, c, patch);
  return 0;
}

// Serves the users command and drop-files alike, so both take the same --user text. Fields left
// out keep what MakeUser put in the record.
rafiles::UserRecord ParseUser(const std::string &item) {
  const auto f = SplitFields(item, 4, 6, "--user");
  rafiles::UserRecord u = MakeUser(f[0], f[1], f[2], f[3]);
  if (f.size() > 4)
    u.Security = static_cast<std::uint16_t>(ParseNumber(f[4], "security", 0, 65535));
  if (f.size() > 5) {
    const std::string &flags = f[5];
    // Takes two characters a turn: "A1B8" sets flag 1 of set A, then flag 8 of set B. An odd
    // length shows when the last letter has no partner, and an empty field sets nothing.
    for (std::size_t i = 0; i < flags.size(); i += 2) {
      if (i + 1 >= flags.size())
        throw UsageError("bad flags: " + flags);
      const char set = flags[i];
      // A character that is no digit lands outside 0 to 9 here, so the range test below refuses it
      // without a test of its own.
      const int number = flags[i + 1] - '0';
      if (!((set >= 'A' && set <= 'D') || (set >= 'a' && set <= 'd')) || number < 1 || number > 8) {
        throw UsageError("bad flags (like A1B8): " + flags);
      }
      u.SetFlag(set, number, true);
    }
  }
  return u;
}

rafiles::LastCallRecord ParseLastCall(const std::string &item) {
  const auto f = SplitFields(item, 4, 4, "--call");
  return MakeLastCall(f[0], static_cast<std::uint16_t>(ParseNumber(f[1], "speed", 0, 65535)), f[2],
                      f[3]);
}

rafiles::MessagesRaRecord ParseArea(const std::string &item) {
  const auto f = SplitFields(item, 4, 5, "--area");
  // The limits passed to ParseNumber match the width each value is cast to, 65535 for 16 bits and
  // 255 for 8, so no cast can cut off a number. The name is optional and empty when not given.
  return MakeMessageArea(static_cast<std::uint16_t>(ParseNumber(f[0], "area number", 0, 65535)),
                         static_cast<std::uint8_t>(ParseNumber(f[1], "type", 0, 255)),
                         static_cast<std::uint8_t>(ParseNumber(f[2], "attribute", 0, 255)), f[3],
                         f.size() > 4 ? f[4] : std::string());
}

records::AreaCodeChange ParseChange(const std::string &item) {
  const auto f = SplitFields(item, 4, 4, "--change");
  return MakeAreaCodeChange(f[0], f[1], f[2], f[3]);
}

records::CallRecord ParseCall(const std::string &item) {
  const auto f = SplitFields(item, 8, 8, "--call");
  const std::string &date = f[2]; // DD.MM.YYYY
  // The length and the two dots are checked first because the parts are then taken from fixed
  // places: in 24.12.1996 the day is at 0, the month at 3 and the year from 6 on.
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') {
    throw UsageError("bad date (DD.MM.YYYY): " + date);
  }
  const int day = static_cast<int>(ParseNumber(date.substr(0, 2), "day", 1, 31));
  const int month = static_cast<int>(ParseNumber(date.substr(3, 2), "month", 1, 12));
  const int year = static_cast<int>(ParseNumber(date.substr(6), "year", 0, 65535));
  char *end = nullptr;
  // Units may have a fraction, so ParseNumber does not fit. strtod reports no error for an empty
  // field or for text behind the number, hence the two tests that follow.
  const double units = std::strtod(f[7].c_str(), &end);
  if (f[7].empty() || *end != '\0')
    throw UsageError("bad units: " + f[7]);
  return MakeCall(f[0], f[1], day, month, year, f[3],
                  static_cast<std::uint32_t>(ParseNumber(f[4], "seconds", 0, 0x7FFFFFFF)), f[5],
                  f[6], units);
}

records::CallerRecord ParseCaller(const std::string &item) {
  const auto f = SplitFields(item, 3, 5, "--caller");
  records::CallerRecord c = MakeCaller(f[0], f[1], f[2]);
  // The optional fields go by position, so a deleted mark can only be given together with a
  // statement day. Whichever is left out stays as MakeCaller set it.
  if (f.size() > 3) {
    c.StatementDay = static_cast<std::uint8_t>(ParseNumber(f[3], "statement day", 0, 255));
  }
  if (f.size() > 4) {
    c.DeletedMark = static_cast<std::uint8_t>(ParseNumber(f[4], "deleted mark", 0, 255));
  }
  return c;
}

int CmdDropFiles(int argc, char **argv) {
  const Options o(
      argc, argv, 2, {},
      {"--user", "--baud", "--login", "--date", "--minutes", "--terminal", "--com", "--status"},
      {});
  // The positional word is a directory here. The separator is needed because the file names are
  // simply appended to it below.
  const std::string dir = platform::WithDirSeparator(OnlyFile(o));
  if (!o.Has("--user"))
    throw UsageError("drop-files needs --user");
  // Begins with the fixture's defaults, and each option given replaces one of them. Only the user
  // has no usable default, so --user is required.
  ExitInfoFixture info;
  info.user = ParseUser(o.Get("--user"));
  // RemoteAccess leaves the status-line page its sysop looks at; page 0 would switch it off.
  info.status_mode =
      o.Has("--status") ? static_cast<std::uint8_t>(ParseNumber(o.Get("--status"), "status", 0, 10))
                        : 1;
  if (o.Has("--baud"))
    info.baud = static_cast<std::uint16_t>(ParseNumber(o.Get("--baud"), "baud", 0, 65535));
  if (o.Has("--login"))
    info.login_time = o.Get("--login");
  if (o.Has("--date"))
    info.login_date = o.Get("--date");
  if (o.Has("--minutes")) {
    info.minutes_left =
        static_cast<std::uint16_t>(ParseNumber(o.Get("--minutes"), "minutes", 0, 65535));
  }
  if (o.Has("--terminal")) {
    const std::string t = o.Get("--terminal");
    // "both" satisfies both tests and "plain" neither, so a valid word always settles the two bits
    // together: "ansi" also switches AVATAR off.
    const bool ansi = t == "ansi" || t == "both";
    const bool avatar = t == "avatar" || t == "both";
    if (!ansi && !avatar && t != "plain")
      throw UsageError("bad terminal (ansi, avatar, both, plain): " + t);
    // Sets or clears just this one bit and keeps the others of the byte. The operators compute in
    // int, which is why the result is cast back. Without --terminal neither attribute byte is
    // touched.
    info.user.Attribute =
        static_cast<std::uint8_t>(ansi ? info.user.Attribute | rafiles::kAttrAnsi
                                       : info.user.Attribute & ~rafiles::kAttrAnsi);
    info.user.Attribute2 =
        static_cast<std::uint8_t>(avatar ? info.user.Attribute2 | rafiles::kAttr2Avatar
                                         : info.user.Attribute2 & ~rafiles::kAttr2Avatar);
  }
  const int com =
      o.Has("--com") ? static_cast<int>(ParseNumber(o.Get("--com"), "COM port", 1, 9)) : 1;
  // Nothing is written until every option has been accepted. The port goes into the contents of
  // DORINFO1.DEF only; the file name stays the same for every port.
  WriteExitInfo(dir + "EXITINFO.BBS", info);
  WriteDorInfo(dir + "DORINFO1.DEF", com);
  return 0;
}

int CmdLanguageRa(int argc, char **argv) {
  const Options o(argc, argv, 2, {}, {}, {"--language"});
  const std::string file = OnlyFile(o);
  if (o.List("--language").empty())
    throw UsageError("language-ra needs --language");
  std::vector<LanguageFixture> records;
  for (const std::string &item : o.List("--language")) {
    const auto f = SplitFields(item, 3, 3, "--language");
    // SplitFields has already converted the texts, so these are lengths in code page 437 bytes. As
    // in AppendRecords, all languages are checked before the file is written.
    if (f[0].size() > 20 || f[1].size() > 60 || f[2].size() > 60)
      throw UsageError("--language: name up to 20, paths up to 60 characters: " + item);
    records.push_back({f[0], f[1], f[2]});
  }
  WriteLanguageRa(file, records);
  return 0;
}

int CmdTree(int argc, char **argv) {
  const Options o(argc, argv, 2, {}, {"--drive"}, {});
  BbsFixture fixture(OnlyFile(o));
  if (o.Has("--drive")) {
    const std::string d = o.Get("--drive");
    // The cast matters for a byte above 0x7F: where char is signed it would be negative, and
    // isalpha is undefined for such values.
    if (d.size() != 1 || !std::isalpha(static_cast<unsigned char>(d[0]))) {
      throw UsageError("bad drive letter: " + d);
    }
    fixture.UseDrive(d[0]);
  }
  // The drive is chosen before both the writing and the environment, so that the two work from the
  // same setting. Standard output then gets only NAME=value lines, while errors go to standard
  // error, so a script can read the output directly.
  fixture.Write();
  for (const auto &[name, value] : fixture.Environment())
    std::cout << name << '=' << value << '\n';
  return 0;
}

// ---- showing ----

template <class R, class Line> int Dump(int argc, char **argv, Line line) {
  // The empty lists leave --raw as the only option a dump takes. line is the formatter for R and
  // returns the text without number and line end.
  const Options o(argc, argv, 2, {}, {}, {});
  const std::string file = OnlyFile(o);
  records::RecordFile<R> f;
  if (int rc = f.Open(file, platform::Access::kReadOnly, platform::Share::kDenyNone); rc != 0)
    ThrowFileError("cannot open", file, rc);
  records::RecordReader<R> reader(f);
  R r;
  bool have = false;
  while (true) {
    // Two results have to be told apart: rc reports a failed read, while have turns false at the
    // ordinary end of the file. Records are handled one at a time, so a large file needs no more
    // memory than a small one.
    if (int rc = reader.Next(r, have); rc != 0)
      ThrowFileError("cannot read", file, rc);
    if (!have)
      break;
    // Index counts from 0 and belongs to the record just read; the output counts from 1.
    std::cout << '#' << reader.Index() + 1 << ' ' << line(r) << '\n';
  }
  return 0;
}

// The line formatters share one shape: key=value pairs with a blank between them. Text goes
// through Value, which quotes whatever holds a blank, so a line can still be split into its pairs.
// Units is a floating value and goes through Number, so whole units show no decimals.
std::string CallLine(const records::CallRecord &c) {
  return "name=" + Value(c.UserName.view()) + " area=" + Value(c.AreaCode.view()) +
         " date=" + Value(c.CallDate.view()) + " day=" + std::to_string(c.CallDay) +
         " year=" + std::to_string(c.CallYear) + " logon=" + Value(c.LogonTime.view()) +
         " duration=" + Value(c.Duration.view()) + " period=" + Value(c.PeriodName.view()) +
         " zone=" + Value(c.ZoneName.view()) + " units=" + Number(c.Units.value());
}

std::string CallerLine(const records::CallerRecord &c) {
  // to_string takes the small integer fields as int, so they appear as numbers and not as
  // characters.
  return "name=" + Value(c.UserName.view()) + " area=" + Value(c.AreaCode.view()) +
         " statementday=" + std::to_string(c.StatementDay) +
         " netmail=" + std::to_string(c.NetmailZone) + ":" + std::to_string(c.NetmailNet) + "/" +
         std::to_string(c.NetmailNode) + "." + std::to_string(c.NetmailPoint) +
         " fileattach=" + std::to_string(c.FileAttachChoice) +
         " netmailchoice=" + std::to_string(c.NetmailChoice) +
         " deleted=" + std::to_string(c.DeletedMark) +
         " laststatement=" + Value(c.LastStatementDate.view());
}

std::string ChangeLine(const records::AreaCodeChange &c) {
  return "name=" + Value(c.UserName.view()) + " area=" + Value(c.NewAreaCode.view()) +
         " date=" + Value(c.LoginDate.view()) + " time=" + Value(c.LoginTime.view());
}

// Gives the letter and digit pairs that --user accepts, always from A1 to D8 whatever the order
// they were set in: a user made with "B8A1" shows "A1B8". Without flags the text is empty, and the
// line shows it as a pair of quotes.
std::string FlagsText(const rafiles::UserRecord &u) {
  std::string s;
  for (char set = 'A'; set <= 'D'; ++set) {
    for (int n = 1; n <= 8; ++n) {
      if (u.HasFlag(set, n)) {
        s.push_back(set);
        s.push_back(static_cast<char>('0' + n));
      }
    }
  }
  return s;
}

std::string UserLine(const rafiles::UserRecord &u) {
  return "name=" + Value(u.Name.view()) + " location=" + Value(u.Location.view()) +
         " data=" + Value(u.DataPhone.view()) + " voice=" + Value(u.VoicePhone.view()) +
         " security=" + std::to_string(u.Security) + " flags=" + Value(FlagsText(u)) +
         " attr=" + std::to_string(u.Attribute) + " attr2=" + std::to_string(u.Attribute2) +
         " minutes=" + std::to_string(u.MinutesUsedToday) +
         " screen=" + std::to_string(u.ScreenLength) + " language=" + std::to_string(u.Language) +
         " dateformat=" + std::to_string(u.DateFormat);
}

std::string LastCallLine(const rafiles::LastCallRecord &c) {
  return "name=" + Value(c.Name.view()) + " speed=" + std::to_string(c.Speed) +
         " logon=" + Value(c.LogonTime.view()) + " logoff=" + Value(c.LogoffTime.view());
}

std::string AreaLine(const rafiles::MessagesRaRecord &a) {
  char attr[8];
  // In hex, as these are bits: an attribute of 128 shows as 0x80. The four characters and the
  // closing zero fit the buffer.
  std::snprintf(attr, sizeof attr, "0x%02X", a.Attribute);
  return "number=" + std::to_string(a.AreaNumber) + " name=" + Value(a.Name.view()) +
         " type=" + std::to_string(a.Type) + " attr=" + attr + " jam=" + (a.IsJam() ? "1" : "0") +
         " jambase=" + Value(a.JamBase.view());
}

int CmdDumpConfigRa(int argc, char **argv) {
  const Options o(argc, argv, 2, {}, {}, {});
  const rafiles::ConfigRa c = ReadConfigRa(OnlyFile(o));
  char version[16];
  std::snprintf(version, sizeof version, "0x%04X", c.Version);
  // The int{} around the last fields is needed because a stream prints a std::uint8_t as a
  // character, not as a number. The version appears in hex and in decimal, the two forms --version
  // accepts.
  std::cout << "version=" << version << " (" << c.Version << ")\n"
            << "sysdir=" << Value(c.SystemPath.view()) << '\n'
            << "msgdir=" << Value(c.MsgBasePath.view()) << '\n'
            << "textdir=" << Value(c.TextPath.view()) << '\n'
            << "address=" << c.Address.Zone << ':' << c.Address.Net << '/' << c.Address.Node << '.'
            << c.Address.Point << '\n'
            << "name=" << Value(c.BbsName.view()) << '\n'
            << "logfile=" << Value(c.LogFileName.view()) << '\n'
            << "nodedir=" << Value(c.NodeFilesDir.view()) << '\n'
            << "multiline=" << int{c.MultiLine} << " logstyle=" << int{c.LogStyle}
            << " directvideo=" << int{c.DirectVideo} << " snow=" << int{c.SnowCheck} << '\n';
  return 0;
}

// ---- generating ----

// Writes records in large blocks: one write per 64 KiB.
template <class R> class BulkWriter {
public:
  // Use it as constructor, Add for each record, then Finish. The constructor creates the file at
  // once, so a bad path shows before any record is made.
  explicit BulkWriter(const std::string &path) : path_(path) {
    if (int rc = file_.Create(path, platform::Access::kWriteOnly, platform::Share::kDenyWrite);
        rc != 0)
      ThrowFileError("cannot create", path, rc);
    // Flush runs as soon as kChunk is reached, so the buffer never exceeds kChunk by a whole
    // record. With this much reserved, and clear keeping the capacity, it is not allocated again.
    buffer_.reserve(kChunk + R::kSize);
  }
  void Add(const R &r) {
    const std::size_t at = buffer_.size();
    // Makes room for exactly one record at the end, filled with zeros, and Encode writes into that
    // part only.
    buffer_.resize(at + R::kSize, 0);
    r.Encode(std::span<std::uint8_t>(buffer_).subspan(at, R::kSize));
    // The test comes after a whole record was added, so a block always ends at a record boundary
    // and can be slightly larger than 64 KiB.
    if (buffer_.size() >= kChunk)
      Flush();
  }
  // Has to be called after the last Add: no destructor writes what is still in the buffer, so
  // those records would be missing from the file. Closing here instead of leaving it to the File
  // also lets a failure be reported.
  void Finish() {
    Flush();
    if (int rc = file_.Close(); rc != 0)
      ThrowFileError("cannot close", path_, rc);
  }

private:
  static constexpr std::size_t kChunk = 64 * 1024;
  void Flush() {
    if (int rc = file_.Write(buffer_); rc != 0)
      ThrowFileError("cannot write", path_, rc);
    buffer_.clear();
  }
  std::string path_;
  platform::File file_;
  std::vector<std::uint8_t> buffer_;
};

// A linear congruential generator with 64 bits of state. Its sequence depends on nothing but the
// seed, which makes benchmark data repeatable.
class Random {
public:
  explicit Random(std::uint64_t seed)
      : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  std::uint32_t Next(std::uint32_t bound) {
    // The product is meant to overflow: unsigned arithmetic wraps modulo 2 to the 64th, and that
    // is the modulus of the generator.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so only the upper 31 are used.
    // The result lies in 0 to bound - 1, and bound must not be 0. Next(24) gives 0 to 23.
    return static_cast<std::uint32_t>((state_ >> 33) % bound);
  }

private:
  std::uint64_t state_;
};

// Kept as text, since a number would lose the leading zero. The generators pick by index, so
// adding or reordering codes changes the data a given seed produces.
const char *const kAreaCodes[] = {"0211", "02151", "0221", "0228", "02102", "0201", "030",
                                  "040",  "069",   "089",  "0711", "02161", "02131"};

std::string GenName(std::uint64_t i) {
  char buf[32];
  // Padded to six digits: 1 gives "Gen User 000001". Larger numbers just get longer; the highest
  // count CountArg allows has nine digits, which makes 18 characters and fits the buffer.
  std::snprintf(buf, sizeof buf, "Gen User %06llu", static_cast<unsigned long long>(i));
  return buf;
}

// The generators' counterpart to OnlyFile: they expect two positional words, the file and the
// count. A count of 0 is accepted and leaves the loops without a turn.
std::uint64_t CountArg(const Options &o) {
  if (o.Positional().size() != 2)
    throw UsageError("expected FILE N");
  return static_cast<std::uint64_t>(ParseNumber(o.Positional()[1], "count", 0, 100000000));
}

int CmdGenUsers(int argc, char **argv) {
  const Options o(argc, argv, 2, {}, {"--seed"}, {});
  const std::uint64_t n = CountArg(o);
  // Without --seed the generator starts from 1, not from the time, so repeated runs draw the same
  // numbers.
  Random rnd(o.Has("--seed")
                 ? static_cast<std::uint64_t>(ParseNumber(o.Get("--seed"), "seed", 0, 0x7FFFFFFF))
                 : 1);
  BulkWriter<rafiles::UserRecord> out(o.Positional()[0]);
  for (std::uint64_t i = 1; i <= n; ++i) {
    const char *code = kAreaCodes[rnd.Next(std::size(kAreaCodes))];
    // 100000 plus 0 to 899999 always has six digits. Code and number are drawn in separate
    // statements, which fixes the order of the two draws.
    const std::string phone = std::string(code) + "-" + std::to_string(100000 + rnd.Next(900000));
    // The remainder spreads the users over 97 towns, "Stadt 0" to "Stadt 96". Data and voice phone
    // get the same number.
    out.Add(MakeUser(GenName(i), "Stadt " + std::to_string(i % 97), phone, phone));
  }
  out.Finish();
  return 0;
}

int CmdGenCdb(int argc, char **argv) {
  const Options o(argc, argv, 2, {}, {"--seed", "--users"}, {});
  const std::uint64_t n = CountArg(o);
  const auto users = static_cast<std::uint32_t>(
      o.Has("--users") ? ParseNumber(o.Get("--users"), "users", 1, 100000000) : 1000);
  Random rnd(o.Has("--seed")
                 ? static_cast<std::uint64_t>(ParseNumber(o.Get("--seed"), "seed", 0, 0x7FFFFFFF))
                 : 1);
  const char *const periods[] = {"Vormittag", "Nachmittag", "Freizeit", "Mondschein", "Nacht"};
  const char *const zones[] = {"City", "Region 50", "Region 200", "Fern"};
  BulkWriter<records::CallRecord> out(o.Positional()[0]);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The dates come from the index, not from the generator. Days stop at 28, so each one exists
    // in every month: i = 27 is 28 January, i = 28 is 1 February, and i = 336 is back at 1 January
    // of the same fixed year.
    const int day = 1 + static_cast<int>(i % 28);
    const int month = 1 + static_cast<int>((i / 28) % 12);
    const int hour = static_cast<int>(rnd.Next(24));
    const int minute = static_cast<int>(rnd.Next(60));
    const std::string logon = records::TwoDigits(hour) + ":" + records::TwoDigits(minute);
    // Between 45 and 7244 seconds, so no call has a length of zero.
    const std::uint32_t seconds = 45 + rnd.Next(7200);
    // The caller number runs from 1 to users, the way gen-users and gen-usr number theirs, so
    // files made with matching counts share the same names. Units are whole numbers from 1 to 60.
    out.Add(MakeCall(GenName(1 + rnd.Next(users)), kAreaCodes[rnd.Next(std::size(kAreaCodes))], day,
                     month, 1997, logon, seconds, periods[rnd.Next(5)], zones[rnd.Next(4)],
                     1.0 + rnd.Next(60)));
  }
  out.Finish();
  return 0;
}

int CmdGenUsr(int argc, char **argv) {
  const Options o(argc, argv, 2, {}, {}, {});
  const std::uint64_t n = CountArg(o);
  BulkWriter<records::CallerRecord> out(o.Positional()[0]);
  for (std::uint64_t i = 1; i <= n; ++i) {
    // The codes are dealt out in turn and nothing is random, which is why this command has no
    // --seed: caller 1 gets the second code of the list, caller 13 the first.
    out.Add(MakeCaller(GenName(i), kAreaCodes[i % std::size(kAreaCodes)], "01.01.97"));
  }
  out.Finish();
  return 0;
}

int Run(int argc, char **argv) {
  if (argc < 2)
    throw UsageError("no command");
  const std::string cmd = argv[1];
  // Answered before the table is searched: help that was asked for goes to standard output with
  // exit code 0, while a missing or unknown command is a usage error.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kUsage;
    return 0;
  }
  using Command = std::function<int(int, char **)>;
  // Every entry has the same signature and gets the whole argv; the commands themselves begin
  // reading behind their name. The short lambdas fill in what the templates need, the record type
  // with its option and parser or its formatter, so a new record type takes just such an entry and
  // those functions.
  const std::map<std::string, Command> commands = {
      {"config-ra", CmdConfigRa},
      {"users",
       [](int c, char **v) {
         return AppendRecords<rafiles::UserRecord>(c, v, "--user", ParseUser);
       }},
      {"lastcall",
       [](int c, char **v) {
         return AppendRecords<rafiles::LastCallRecord>(c, v, "--call", ParseLastCall);
       }},
      {"messages-ra",
       [](int c, char **v) {
         return AppendRecords<rafiles::MessagesRaRecord>(c, v, "--area", ParseArea);
       }},
      {"area-change",
       [](int c, char **v) {
         return AppendRecords<records::AreaCodeChange>(c, v, "--change", ParseChange);
       }},
      {"cdb",
       [](int c, char **v) {
         return AppendRecords<records::CallRecord>(c, v, "--call", ParseCall);
       }},
      {"usr",
       [](int c, char **v) {
         return AppendRecords<records::CallerRecord>(c, v, "--caller", ParseCaller);
       }},
      {"drop-files", CmdDropFiles},
      {"language-ra", CmdLanguageRa},
      {"tree", CmdTree},
      {"dump-cdb", [](int c, char **v) { return Dump<records::CallRecord>(c, v, CallLine); }},
      {"dump-usr", [](int c, char **v) { return Dump<records::CallerRecord>(c, v, CallerLine); }},
      {"dump-area-change",
       [](int c, char **v) { return Dump<records::AreaCodeChange>(c, v, ChangeLine); }},
      {"dump-users", [](int c, char **v) { return Dump<rafiles::UserRecord>(c, v, UserLine); }},
      {"dump-lastcall",
       [](int c, char **v) { return Dump<rafiles::LastCallRecord>(c, v, LastCallLine); }},
      {"dump-messages-ra",
       [](int c, char **v) { return Dump<rafiles::MessagesRaRecord>(c, v, AreaLine); }},
      {"dump-config-ra", CmdDumpConfigRa},
      {"gen-users", CmdGenUsers},
      {"gen-cdb", CmdGenCdb},
      {"gen-usr", CmdGenUsr},
  };
  const auto it = commands.find(cmd);
  if (it == commands.end())
    throw UsageError("unknown command " + cmd);
  // The command's result becomes the exit code. Failures do not come back this way but as
  // exceptions, which main catches.
  return it->second(argc, argv);
}

} // namespace
} // namespace zevano::testing

// UsageError derives from std::exception, so its handler has to stand first; behind the general
// one it would never be reached, and a mistake in the command line would end with 1 instead of 2.
int main(int argc, char **argv) {
  try {
    return zevano::testing::Run(argc, argv);
  } catch (const zevano::testing::UsageError &e) {
    std::cerr << "zevfix: " << e.what() << "\n(zevfix --help shows the commands)\n";
    return 2;
  } catch (const std::exception &e) {
    std::cerr << "zevfix: " << e.what() << '\n';
    return 1;
  }
}
