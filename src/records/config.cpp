#include "records/config.h"

#include <utility>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/open_retry.h"
#include "platform/paths.h"
#include "records/text_helpers.h"

namespace zevano::records {
namespace {

constexpr int kConfigMissing = 1;

std::uint16_t Word(std::string_view value) noexcept {
  return static_cast<std::uint16_t>(NumberOrZero(value));
}

void SetPlace(std::string_view key, std::string_view prefix, ScreenPlace &p, std::string_view value,
              bool &done) {
  if (done || key.substr(0, prefix.size()) != prefix)
    return;
  const std::string_view rest = key.substr(prefix.size());
  std::uint16_t *field = rest == "POSX"          ? &p.pos_x
                         : rest == "POSY"        ? &p.pos_y
                         : rest == "FARBE"       ? &p.color
                         : rest == "HINTERGRUND" ? &p.background
                                                 : nullptr;
  if (field) {
    *field = Word(value);
    done = true;
  }
}

void SetPos(std::string_view key, std::string_view prefix, ScreenPos &p, std::string_view value,
            bool &done) {
  if (done || key.substr(0, prefix.size()) != prefix)
    return;
  const std::string_view rest = key.substr(prefix.size());
  std::uint16_t *field = rest == "POSX" ? &p.pos_x : rest == "POSY" ? &p.pos_y : nullptr;
  if (field) {
    *field = Word(value);
    done = true;
  }
}

void SetColors(std::string_view key, std::string_view color_key, std::string_view background_key,
               ColorPair &p, std::string_view value, bool &done) {
  if (done)
    return;
  if (key == color_key) {
    p.color = Word(value);
    done = true;
  } else if (key == background_key) {
    p.background = Word(value);
    done = true;
  }
}

// Sets the door setting whose key equals key exactly; other keys are ignored.
void ApplyDoorEntry(DoorConfig &c, std::string_view key, const std::string &value) {
  if (key == "USENUMBER") {
    c.use_voice_number = value == "VOICE";
    return;
  }
  if (key == "TRENNZEICHEN") {
    c.separator = value.front(); // ReadCtlEntry never hands out an empty value
    return;
  }
  if (key == "AUFSCHLAG") {
    c.surcharge = Word(value);
    return;
  }
  if (key == "ANZEIGEDAUER") {
    c.hold_for_key = UpCaseText(value) == "TASTE";
    c.hold_seconds = c.hold_for_key ? 0 : Word(value);
    return;
  }
  if (key == "NETMAILFLAGS") {
    c.netmail_flags = value;
    return;
  }
  if (key == "FILEATTACHFLAGS") {
    c.fileattach_flags = value;
    return;
  }
  bool done = false;
  SetPlace(key, "EINGABE", c.eingabe, value, done);
  SetPlace(key, "VORWAHL", c.vorwahl, value, done);
  SetPos(key, "ONLINEZEIT", c.onlinezeit, value, done);
  SetPos(key, "EINHEITEN", c.einheiten, value, done);
  SetPos(key, "KOSTENPROEINHEIT", c.kostenproeinheit, value, done);
  SetPos(key, "KOSTEN", c.kosten, value, done);
  SetPos(key, "RATIO", c.ratio, value, done);
  SetPos(key, "TARIF", c.tarif, value, done);
  SetPos(key, "ZONE", c.zone, value, done);
  SetPlace(key, "ZEIT", c.zeit, value, done);
  SetPlace(key, "ABR", c.abr, value, done);
  SetPlace(key, "NETZADRESSE", c.netzadresse, value, done);
  SetPlace(key, "FILEATTACH", c.fileattach, value, done);
  SetPlace(key, "NETMAIL", c.netmail, value, done);
  SetPlace(key, "LAST", c.last, value, done);
  SetPlace(key, "NUMMER", c.nummer, value, done);
  SetColors(key, "TEXTFARBE", "HINTERGRUNDFARBE", c.text, value, done);
  SetColors(key, "GEBUEHRENFARBE", "GEBUEHRENHINTERGRUND", c.gebuehren, value, done);
  const std::pair<std::string_view, ColorPair *> lists[] = {
      {"HEADER", &c.lst_header}, {"NUMMER", &c.lst_nummer}, {"VORWAHL", &c.lst_vorwahl},
      {"DATUM", &c.lst_datum},   {"LOGON", &c.lst_logon},   {"TIME", &c.lst_time},
      {"TARIF", &c.lst_tarif},   {"ZONE", &c.lst_zone},     {"EINHEITEN", &c.lst_einheiten},
      {"RETURN", &c.lst_return}, {"FOOTER", &c.lst_footer},
  };
  for (const auto &[name, pair] : lists) {
    const std::string base = "LST" + std::string(name);
    SetColors(key, base + "FARBE", base + "HINTERGRUND", *pair, value, done);
  }
}

// A text the callers read (a name, a subject): a sysop on Linux writes it in UTF-8, one on DOS in
// code page 437. UTF-8 whose characters the code page has becomes those characters; anything
// else stays as written.
std::string ScreenText(std::string_view value) {
  if (auto text = platform::Utf8ToCp437(value))
    return *std::move(text);
  return std::string(value);
}

bool Contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

bool IsSpaceOrTab(char c) noexcept { return c == ' ' || c == '\t'; }

} // namespace

CtlEntryResult ReadCtlEntry(platform::TextReader &reader, int &line_counter, std::string &key,
                            std::string &value) {
  key.clear();
  value.clear();
  std::string line;
  while (key.empty() || value.empty()) {
    if (!reader.ReadLine(line))
      break;
    ++line_counter;
    if (line.size() > kCtlLineLength)
      line.resize(kCtlLineLength);
    if (const auto semicolon = line.find(';'); semicolon != std::string::npos)
      line.erase(semicolon);
    line = Trim(line);
    if (line.empty())
      continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos)
      return CtlEntryResult::kMissingEquals;
    key = UpCaseText(Trim(std::string_view(line).substr(0, equals)));
    value = Trim(std::string_view(line).substr(equals + 1));
    if (key.empty())
      return CtlEntryResult::kMissingIdentifier;
    if (value.empty())
      return CtlEntryResult::kMissingValue;
  }
  return key.empty() ? CtlEntryResult::kEnd : CtlEntryResult::kEntry;
}

std::vector<std::string> CtlErrorLines(CtlEntryResult result, std::string_view file_name,
                                       int line_number, std::string_view key) {
  const std::string number = std::to_string(line_number);
  std::string detail;
  switch (result) {
  case CtlEntryResult::kMissingEquals:
    detail = "\xFE Missing '=' in line " + number;
    break;
  case CtlEntryResult::kMissingIdentifier:
    detail = "\xFE Missing identifier before '=' in line " + number;
    break;
  case CtlEntryResult::kMissingValue:
    detail = "\xFE Missing value for '" + std::string(key) + "' in line " + number;
    break;
  case CtlEntryResult::kEntry:
  case CtlEntryResult::kEnd:
    return {};
  }
  return {"\xFE Error reading CTL file " + std::string(file_name), detail,
          "\xFE Please correct and run again!"};
}

BoardConfig ReadBoardConfig(const std::string &program_dir) {
  BoardConfig board;
  const std::string path = platform::WithDirSeparator(program_dir) + std::string(kConfigFileName);
  platform::TextReader reader;
  if (reader.Open(path) != 0)
    return board;
  int line_counter = 0;
  std::string key, value;
  while (ReadCtlEntry(reader, line_counter, key, value) == CtlEntryResult::kEntry) {
    if (key == "BOXNAME")
      board.bbs_name = ScreenText(value).substr(0, 30);
    else if (key == "SYSOPNAME")
      board.sysop_name = ScreenText(value).substr(0, 35);
    else if (key == "TUERLOG")
      board.log_file = value;
    else if (key == "ALIASNAME")
      board.use_alias = UpCaseText(value) == "JA";
    else if (key == "DORINFOAVATAR")
      board.dorinfo_avatar = UpCaseText(value) == "JA";
  }
  reader.Close();
  // A log without a directory goes beside the door, wherever the BBS starts it.
  if (board.log_file.find_first_of("/\\:") == std::string::npos)
    board.log_file = platform::WithDirSeparator(program_dir) + board.log_file;
  return board;
}

DoorConfigResult ReadDoorConfig(const std::string &program_dir, DoorConfig &config,
                                platform::Clock &clock, const DoorConfigHooks &hooks) {
  auto write = [&hooks](std::string_view text) {
    if (hooks.write)
      hooks.write(text);
  };
  write("`f3:\xFE Lese Konfiguration ein   ");
  config = DoorConfig{};

  const std::string path = platform::WithDirSeparator(program_dir) + std::string(kConfigFileName);
  platform::TextReader reader;
  if (platform::RetryOnce(clock, [&] { return reader.Open(path); }) != 0) {
    if (hooks.fatal_file_error)
      hooks.fatal_file_error(kConfigMissing);
    return DoorConfigResult::kNotOpened;
  }

  int line_counter = 0;
  std::string key, value;
  for (;;) {
    const CtlEntryResult result = ReadCtlEntry(reader, line_counter, key, value);
    if (reader.Error() != 0)
      platform::RunTimeError(reader.Error(), path);
    if (result == CtlEntryResult::kEnd)
      break;
    if (result != CtlEntryResult::kEntry) {
      reader.Close();
      const auto lines = CtlErrorLines(result, path, line_counter, key);
      if (hooks.ctl_error) {
        hooks.ctl_error(lines);
      } else {
        for (const auto &l : lines) {
          write(l);
          write(kConfigLineEnd);
        }
        platform::ExitProgram(0);
      }
      return DoorConfigResult::kSyntaxError;
    }
    ApplyDoorEntry(config, key, value);
  }
  reader.Close();
  write("`f15:OK");
  write(kConfigLineEnd);
  return DoorConfigResult::kRead;
}

void ApplyUtilityConfigLine(std::string_view line, UtilityConfig &config) {
  line = line.substr(0, kUtilityLineLength);
  if (line.size() <= 5 || line.front() == ';')
    return;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos)
    return;

  const std::string key = UpCaseAscii(line.substr(0, equals).substr(0, kUtilityFieldLength));
  auto trimmed = [](std::string_view raw) {
    raw = raw.substr(0, kUtilityFieldLength);
    while (raw.size() > 1 && IsSpaceOrTab(raw.front()))
      raw.remove_prefix(1);
    while (raw.size() > 1 && IsSpaceOrTab(raw.back()))
      raw.remove_suffix(1);
    return std::string(raw);
  };
  // Texts are read as the callers see them (a UTF-8 character as one); names of files stay
  // as written.
  const std::string as_written = trimmed(ScreenText(line.substr(equals + 1)));
  const std::string upper = UpCaseAscii(trimmed(line.substr(equals + 1)));

  if (Contains(key, "USENUMBER") && Contains(upper, "VOICE"))
    config.use_voice_number = true;
  // An empty value has no first character; the separator then stays as it was.
  if (Contains(key, "TRENNZEICHEN") && !upper.empty())
    config.separator = upper.front();
  if (Contains(key, "AUFSCHLAG"))
    config.surcharge = Word(upper);
  if (Contains(key, "HALTEZEIT"))
    config.keep_days = Word(upper);
  if (Contains(key, "KEEPLOKAL"))
    config.keep_local = !Contains(upper, "NEIN");
  if (Contains(key, "WRITEMSG"))
    config.statement_area = Word(upper);
  if (Contains(key, "FROMMSG"))
    config.statement_from = as_written;
  if (Contains(key, "MSGSUBJECT"))
    config.statement_subject = as_written;
  if (Contains(key, "ZEVUTILLOG"))
    config.log_file = upper;
  if (Contains(key, "LOGLEVEL"))
    config.log_level = static_cast<std::uint8_t>(NumberOrZero(upper));
  if (Contains(key, "RAVERSION"))
    config.ra_version = Word(upper);
  if (Contains(key, "TELEKOM"))
    config.statistics_file = upper;
  if (Contains(key, "JAMBASE"))
    config.jam_base = trimmed(line.substr(equals + 1));
  if (Contains(key, "BOXNAME"))
    config.board_name = as_written;
}

int ReadUtilityConfigFile(const std::string &path, UtilityConfig &config) {
  platform::TextReader reader;
  if (const int error = reader.Open(path); error != 0)
    return error;
  std::string line;
  while (reader.ReadLine(line))
    ApplyUtilityConfigLine(line, config);
  const int error = reader.Error();
  reader.Close();
  return error;
}

} // namespace zevano::records
