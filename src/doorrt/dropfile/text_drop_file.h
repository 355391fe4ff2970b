#pragma once
// The drop files of the BBS packages that run on Linux: DOOR32.SYS, DOOR.SYS (52 lines or the
// short 31-line form) and DORINFO1.DEF on its own. They are read once and never written: the
// caller's settings live in the door's own user base.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "doorrt/dropfile/drop_file.h"

namespace zevano::doorrt::dropfile {

// The drop file's name as the door looks for it (any letter case).
[[nodiscard]] std::string_view DropFileName(DropFileKind kind);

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
  std::string line_name; // "telnet:N", "fd:N"; empty: the environment's line
  std::string bbs_name;  // DORINFO1.DEF only
  std::string sysop_name;
};

struct TextDropResult {
  std::optional<TextDropFields> fields;
  std::string error; // "DOOR.SYS line 15: ..." when fields is empty
};

// Parses the bytes of a drop file of `kind` (not kExitInfo). `file_label` names the file in
// the messages; `use_alias` takes the caller's alias as the name where the format gives one.
[[nodiscard]] TextDropResult ParseTextDropFile(DropFileKind kind, std::string_view bytes,
                                               std::string_view file_label, bool use_alias);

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
  TextDropFile(DropFileKind kind, std::string path, bool use_alias);

  // Nothing is written back: the record has no file (the fatal-signal path skips it).
  [[nodiscard]] const std::string &RecordPath() const override { return record_path_; }
  // The first call reads the file and stamps the login with the door's start; later calls
  // (after a child program) keep the caller as the run changed it.
  [[nodiscard]] std::optional<Failure> ReadCaller(DropFileSession &session) override;
  void ReadSession(DropFileSession &session) override;
  [[nodiscard]] bool WriteBack(DropFileSession &, int, int) override { return true; }

  [[nodiscard]] const std::optional<TextDropFields> &fields() const noexcept { return fields_; }

private:
  DropFileKind kind_;
  std::string path_;
  bool use_alias_;
  std::string record_path_;
  std::optional<TextDropFields> fields_;
};

} // namespace zevano::doorrt::dropfile
