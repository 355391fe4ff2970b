#pragma once
// The drop files of the BBS packages that run on Linux: DOOR32.SYS, DOOR.SYS (52 lines or the
// short 31-line form) and DORINFO1.DEF on its own. They are read once and never written: the
// caller's settings live in the door's own user base.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "doorrt/dropfile/drop_file.h"
#include "platform/clock.h"
#include "platform/line.h"

namespace zevano::doorrt::dropfile {

// The drop file's name as the door looks for it (any letter case).
[[nodiscard]] std::string_view DropFileName(DropFileKind kind);

// How the door judges the caller's line a DOOR32.SYS names (comm type 1 or 2 and a handle).
// `given`: ZEVANO_LINE names the line, and the handle is not looked at. Otherwise a handle
// that is an open socket or terminal is the line; any other (-1, closed, a file, a pipe) gives
// way to standard input and output when those are a socket or terminal, and the file is
// refused when they are not. Without a probe every handle in 0..65535 counts as open.
using DescriptorProbe = std::function<platform::DescriptorKind(int fd)>;
struct LineCheck {
  bool given = false;
  DescriptorProbe probe;
};

// What the door takes from a text drop file.
struct TextDropFields {
  std::string name;  // the real name, or the alias when asked for and given
  std::string alias; // empty when the format has none
  std::string location;
  std::string voice_phone; // empty when the format has none
  std::string data_phone;
  std::uint16_t security = 0;
  std::uint16_t minutes_left = 0;
  bool ansi = false;
  bool avatar = false;
  std::uint16_t screen_length = 0; // 0: the format has none
  std::uint32_t baud = 0;          // 0: local mode
  std::uint8_t com_port = 0;
  std::optional<std::uint8_t> node;
  std::string line_name; // "telnet:N", "fd:N", "stdio"; empty: the environment's line
  // Why the line is not the one the file names (DOOR32.SYS handle unusable), for the log.
  std::string line_note;
  // DORINFO1.DEF: the graphics line said 2 (AVATAR in RemoteAccess's reading, ANSI colour in
  // the RBBS reading of the hosts that write it alone).
  bool dorinfo_graphics_2 = false;
  std::string bbs_name; // DORINFO1.DEF only
  std::string sysop_name;
};

struct TextDropResult {
  std::optional<TextDropFields> fields;
  std::string error; // "DOOR.SYS line 15: ..." when fields is empty
};

// How the board wants a text drop file read (ZEVANO.CFG).
struct ReadOptions {
  bool use_alias = false; // the caller's alias as the name where the format gives one
  // DORINFO1.DEF on its own: graphics 2 means AVATAR (else ANSI colour, as the hosts that
  // write that file alone mean it).
  bool dorinfo_avatar = false;
  LineCheck line;
};

// Parses the bytes of a drop file of `kind` (not kExitInfo). `file_label` names the file in
// the messages, which quote at most 20 characters of a field.
[[nodiscard]] TextDropResult ParseTextDropFile(DropFileKind kind, std::string_view bytes,
                                               std::string_view file_label,
                                               const ReadOptions &options);
// The same with the board's defaults but for `use_alias`.
[[nodiscard]] inline TextDropResult ParseTextDropFile(DropFileKind kind, std::string_view bytes,
                                                      std::string_view file_label, bool use_alias) {
  ReadOptions options;
  options.use_alias = use_alias;
  return ParseTextDropFile(kind, bytes, file_label, options);
}

// Where a text drop file is: the one ZEVANO_DROPFILE names (a file, or the directory to look
// in), else the first of DOOR32.SYS, DOOR.SYS, DORINFO1.DEF in `start_dir`.
struct DropFileSearch {
  std::optional<DropFileKind> kind;
  std::string path;
  std::string error; // a named drop file that cannot be used
};
[[nodiscard]] DropFileSearch FindTextDropFile(std::string_view start_dir,
                                              const std::optional<std::string> &named);

class TextDropFile final : public DropFileReader {
public:
  // The login is stamped with `clock`'s time of the first ReadCaller.
  TextDropFile(DropFileKind kind, std::string path, bool use_alias, platform::Clock &clock);
  TextDropFile(DropFileKind kind, std::string path, ReadOptions options, platform::Clock &clock);

  // Nothing is written back: the record has no file (the fatal-signal path skips it).
  [[nodiscard]] const std::string &RecordPath() const override { return record_path_; }
  // The first call reads the file and stamps the login with the door's start; later calls
  // (after a child program) keep the caller as the run changed it.
  [[nodiscard]] std::optional<Failure> ReadCaller(DropFileSession &session) override;
  void ReadSession(DropFileSession &session) override;
  [[nodiscard]] bool WriteBack(DropFileSession &, int, int) override { return true; }

  [[nodiscard]] const std::optional<TextDropFields> &fields() const noexcept { return fields_; }
  [[nodiscard]] const std::string &path() const noexcept { return path_; }

private:
  DropFileKind kind_;
  std::string path_;
  ReadOptions options_;
  platform::Clock &clock_;
  std::string record_path_;
  std::optional<TextDropFields> fields_;
};

} // namespace zevano::doorrt::dropfile
