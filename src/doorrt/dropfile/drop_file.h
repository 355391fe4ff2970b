#pragma once
// The drop files: how the BBS hands the caller and the session to the door, and how the door
// hands the caller back. The runtime knows only this interface; each drop-file format is one
// DropFileReader: EXITINFO.BBS with DORINFO1.DEF and USERON.BBS (RemoteAccess), and the text
// drop files DOOR32.SYS, DOOR.SYS and DORINFO1.DEF on its own (text_drop_file.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doorrt/dropfile/exit_info.h"
#include "platform/file.h"

namespace zevano::doorrt::dropfile {

// The drop file the session came from. Only a RemoteAccess start (EXITINFO.BBS) has a BBS
// that keeps a last-caller file for SPEICHERN; from the others the door records the call
// itself.
enum class DropFileKind : std::uint8_t { kExitInfo, kDoor32, kDoorSys, kDorInfo };

// The caller and the session as the BBS hands them over. The caller is kept as the BBS's
// EXITINFO.BBS record, whatever format it came in: the runtime and the door read and change
// its fields, and the record is what goes back.
struct DropFileSession {
  ExitInfo exit_info;
  std::uint8_t com_port = 0;               // the caller's port, 1-based; 0 for none
  std::optional<std::uint8_t> node_number; // when the BBS names this node's number
  // The caller's record in USERON.BBS and its index, when the caller was found there.
  std::optional<std::size_t> useron_index;
  std::array<std::uint8_t, kUserOnRecordSize> useron_record{};
  DropFileKind kind = DropFileKind::kExitInfo;
  // The caller's line as the drop file names it ("telnet:N", "fd:N"); empty: the line the
  // environment gives.
  std::string line_name;
};

// Where the BBS puts its files for this run.
struct BbsDirs {
  std::string start_dir;   // the node's directory (the current directory at start)
  std::string bbs_sys_dir; // the BBS's system directory
  bool multi_line = false; // a multi-line system keeps its drop files per node
};

// A relative path taken from dir; an absolute one (or one with a drive) as it is.
[[nodiscard]] std::string PathInDir(std::string_view dir, std::string_view path);
// Reads up to buf.size() bytes of an open BBS file from where it stands; returns the count
// (a short file is taken as far as it goes).
std::size_t ReadUpTo(platform::File &f, std::span<std::uint8_t> buf);

class DropFileReader {
public:
  virtual ~DropFileReader() = default;

  // The file the caller's record is read from and written back to (also by the fatal-signal
  // path, which writes the record's bytes unchanged but for the creation time).
  [[nodiscard]] virtual const std::string &RecordPath() const = 0;
  // Reads the caller into session.exit_info. On failure the session's caller is all zero and
  // the result is the message that stops the start; `log` says whether it also goes into the
  // BBS log.
  struct Failure {
    std::string message;
    bool log = false;
  };
  [[nodiscard]] virtual std::optional<Failure> ReadCaller(DropFileSession &session) = 0;
  // Reads the rest of the session (port, the caller's line record); what is missing stays as
  // it is.
  virtual void ReadSession(DropFileSession &session) = 0;
  // Writes the caller back for the BBS, stamped with the time hour:minute; false when the
  // file could not be opened (a failed write stops the run as a run-time error).
  [[nodiscard]] virtual bool WriteBack(DropFileSession &session, int hour, int minute) = 0;
};

} // namespace zevano::doorrt::dropfile
