#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/text_file.h"
#include "records/file_names.h"
#include "records/version.h"

namespace zevano::records {

// What a `write` hook receives to end a line.
inline constexpr std::string_view kConfigLineEnd = "\r\n";

// ---- The door's strict reader ------------------------------------------------------------

// Longest line the door's reader takes; the rest of a longer line is not read.
inline constexpr std::size_t kCtlLineLength = 255;

enum class CtlEntryResult {
  kEntry,             // key and value hold the next entry
  kEnd,               // the file ended without another entry
  kMissingEquals,     // a line without "="
  kMissingIdentifier, // "=" with nothing before it
  kMissingValue,      // "=" with nothing after it; key holds the key
};

// Reads the next "key = value" entry of a control file. Everything from a ";" on is a comment;
// lines are trimmed of spaces, tabs, character 0 and 255; empty lines are skipped. The key comes
// back upper-cased (code page 437 umlauts too), the value as written. line_counter starts at 0
// for a fresh file and counts every line read, so after an error it is the faulty line.
[[nodiscard]] CtlEntryResult ReadCtlEntry(platform::TextReader &reader, int &line_counter,
                                          std::string &key, std::string &value);

// The three lines shown for a failed entry (empty for kEntry and kEnd). file_name is the name
// the file was opened with.
[[nodiscard]] std::vector<std::string> CtlErrorLines(CtlEntryResult result,
                                                     std::string_view file_name, int line_number,
                                                     std::string_view key);

// ---- The door's settings -----------------------------------------------------------------

// Numbers are kept as 16-bit values; the door uses their low byte for positions and colours.
struct ScreenPos {
  std::uint16_t pos_x; // column, 1-based
  std::uint16_t pos_y; // row, 1-based
};
struct ColorPair {
  std::uint16_t color; // foreground
  std::uint16_t background;
};
struct ScreenPlace {
  std::uint16_t pos_x;
  std::uint16_t pos_y;
  std::uint16_t color;
  std::uint16_t background;
};

// Everything the door takes from ZEVANO.CFG. Members are named after their keys: a place
// XXX has the keys XXXPOSX, XXXPOSY and, where it has colours, XXXFARBE and XXXHINTERGRUND.
struct DoorConfig {
  // USENUMBER exactly "VOICE": the area code comes from the voice number, else the data number.
  bool use_voice_number = false;
  // TRENNZEICHEN: between area code and subscriber number, as written.
  char separator = '-';
  // AUFSCHLAG: seconds added once to every costed call.
  std::uint16_t surcharge = 45;
  // ANZEIGEDAUER: how long the KURZ and LOGOFF displays stay before the door ends, for hosts
  // that redraw their menu at once: seconds (a key ends it sooner), or TASTE: until a key.
  std::uint16_t hold_seconds = 0;
  bool hold_for_key = false;

  ScreenPlace eingabe{46, 13, 15, 0}; // input field of a new phone number
  ScreenPlace vorwahl{29, 5, 0, 10};  // area code; its colours are those of the input field
  ScreenPos onlinezeit{29, 7};
  ScreenPos einheiten{29, 8};
  ScreenPos kostenproeinheit{29, 9};
  ScreenPos kosten{61, 5};
  ScreenPos ratio{29, 12};
  ScreenPos tarif{29, 11};
  ScreenPos zone{29, 10};
  ScreenPlace zeit{2, 2, 0, 7};  // the clock
  ScreenPlace abr{31, 9, 14, 0}; // statement day field
  ScreenPlace netzadresse{31, 10, 12, 0};
  ScreenPlace fileattach{31, 10, 11, 0}; // its background is read but not used
  ScreenPlace netmail{31, 12, 10, 0};    // its background is read but not used
  ScreenPlace last{60, 5, 14, 0};        // its colours are read but not used
  ScreenPlace nummer{37, 7, 0, 11};

  ColorPair text{0, 7};        // TEXTFARBE, HINTERGRUNDFARBE
  ColorPair gebuehren{4, 7};   // GEBUEHRENFARBE, GEBUEHRENHINTERGRUND
  ColorPair lst_header{11, 0}; // LSTHEADERFARBE, LSTHEADERHINTERGRUND, and so on
  ColorPair lst_nummer{4, 0};
  ColorPair lst_vorwahl{15, 0};
  ColorPair lst_datum{2, 0};
  ColorPair lst_logon{14, 0};
  ColorPair lst_time{1, 0};
  ColorPair lst_tarif{4, 0};
  ColorPair lst_zone{9, 0};
  ColorPair lst_einheiten{12, 0};
  ColorPair lst_return{3, 0};
  ColorPair lst_footer{11, 0};

  // Flags a caller must hold for the netmail / file-attach choice; empty = every caller.
  std::string netmail_flags;
  std::string fileattach_flags;
};

struct DoorConfigHooks {
  // Receives the step texts (with colour codes) and kConfigLineEnd.
  std::function<void(std::string_view)> write;
  // Called with 1 when ZEVANO.CFG cannot be opened after the retry; expected to end the door.
  std::function<void(int)> fatal_file_error;
  // Shows the three lines of a syntax error and ends the door with exit code 0. Without it the
  // lines go to `write` and platform::ExitProgram(0) ends the program.
  std::function<void(const std::vector<std::string> &)> ctl_error;
};

enum class DoorConfigResult { kRead, kNotOpened, kSyntaxError };

// Reads program_dir + ZEVANO.CFG into config, starting from the defaults. A failed open is
// retried once after 55 ticks of `clock`. The results other than kRead are seen only when the
// hooks return; a read error of the open file is a run-time error stop.
[[nodiscard]] DoorConfigResult ReadDoorConfig(const std::string &program_dir, DoorConfig &config,
                                              platform::Clock &clock,
                                              const DoorConfigHooks &hooks = {});

// ---- The board, when no CONFIG.RA describes it ------------------------------------------

// What the door takes from ZEVANO.CFG when it was started from DOOR32.SYS, DOOR.SYS or
// DORINFO1.DEF: these drop files do not name the board, its log or its sysop.
struct BoardConfig {
  std::string bbs_name = "ZEVANO-Box"; // BOXNAME, shown on the end screen
  std::string sysop_name = "Sysop";    // SYSOPNAME
  // TUERLOG: the door's log; without a directory in the program directory.
  std::string log_file = "ZEVANO.LOG";
  bool use_alias = false; // ALIASNAME = JA: the caller's alias is the name
  // DORINFOAVATAR = JA: graphics 2 in DORINFO1.DEF (read without RemoteAccess) is AVATAR, as
  // RemoteAccess meant it; else ANSI colour, as the hosts that write that file alone mean it.
  bool dorinfo_avatar = false;
};

// Reads those keys from program_dir + ZEVANO.CFG; a missing file or a faulty line leaves the
// defaults (the door's full reader reports them later).
[[nodiscard]] BoardConfig ReadBoardConfig(const std::string &program_dir);

// ---- The utility's lenient reader --------------------------------------------------------

inline constexpr std::size_t kUtilityLineLength = 80;
inline constexpr std::size_t kUtilityFieldLength = 40;

struct UtilityConfig {
  bool use_voice_number = false;               // USENUMBER contains "VOICE"; never switches back
  char separator = '-';                        // TRENNZEICHEN, first character upper-cased
  std::uint16_t surcharge = 45;                // AUFSCHLAG, seconds
  std::uint16_t keep_days = 30;                // HALTEZEIT, days a call stays in the database
  bool keep_local = true;                      // KEEPLOKAL: false when the value contains "NEIN"
  std::uint16_t statement_area = 0;            // WRITEMSG, message area; 0 = no statements
  std::string statement_from{kProgramVersion}; // FROMMSG, as written
  std::string statement_subject = "Deine Telefonkosten"; // MSGSUBJECT, as written
  std::string log_file{"\xDE"};        // ZEVUTILLOG, upper-cased; kNoFileMarker = no log
  std::uint8_t log_level = 0;          // LOGLEVEL
  std::uint16_t ra_version = 250;      // RAVERSION: 202 or 250
  std::string statistics_file{"\xDE"}; // TELEKOM, upper-cased; kNoFileMarker = none
  // For a board without RemoteAccess (no RA variable): the JAM base of the statements where
  // there is no MESSAGES.RA (path without extension, as written; empty = none) and the board's
  // name, which CONFIG.RA gives otherwise (as written).
  std::string jam_base;   // JAMBASE
  std::string board_name; // BOXNAME
};

// Applies one line of ZEVANO.CFG the way the utility reads it: the first 80 characters; a ";"
// in the first column, 5 characters or fewer, or no "=" skip the line; the key (before the first
// "=", 40 characters, a-z upper-cased, not trimmed) sets every setting whose name it contains;
// the value (40 characters, spaces and tabs trimmed while more than one is left) counts
// upper-cased, except for FROMMSG and MSGSUBJECT.
void ApplyUtilityConfigLine(std::string_view line, UtilityConfig &config);

// Reads the file at path line by line into config (which holds the defaults or earlier values).
// Returns the DOS error of the open (0 when the file was read) or of a failed read.
[[nodiscard]] int ReadUtilityConfigFile(const std::string &path, UtilityConfig &config);

} // namespace zevano::records
