#include "doorrt/dropfile/exit_info_drop_file.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/exit.h"
#include "platform/file.h"
#include "platform/open_retry.h"
#include "platform/text_file.h"
#include "records/file_names.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt::dropfile {
namespace {

using platform::Access;
using platform::File;
using platform::Share;

constexpr std::string_view kBox = "\xFE";
// Lines of DORINFO1.DEF that are read, and how much of each.
constexpr int kDorInfoLines = 4;
constexpr std::size_t kDorInfoLineLength = 80;
// EXITINFO.BBS must reach past the caller's name (ShortText[35]) to be a drop file.
constexpr std::size_t kExitInfoNameEnd = exit_info_offset::kUserName + 36;

bool IsAbsolute(std::string_view p) {
  return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() >= 2 && p[1] == ':');
}

} // namespace

std::size_t ReadUpTo(File &f, std::span<std::uint8_t> buf) {
  std::size_t total = 0;
  while (total < buf.size()) {
    std::size_t got = 0;
    if (f.Read(buf.subspan(total), got) != 0 || got == 0)
      break;
    total += got;
  }
  return total;
}

std::string PathInDir(std::string_view dir, std::string_view path) {
  if (IsAbsolute(path))
    return std::string(path);
  return std::string(dir) + std::string(path);
}

ExitInfoDropFile::ExitInfoDropFile(BbsDirs dirs, platform::Clock &clock)
    : dirs_(std::move(dirs)), clock_(clock) {
  const std::string &dir = dirs_.multi_line ? dirs_.start_dir : dirs_.bbs_sys_dir;
  exit_info_path_ = PathInDir(dirs_.start_dir, dir + records::kExitInfoFileName);
}

std::optional<DropFileReader::Failure> ExitInfoDropFile::ReadCaller(DropFileSession &session) {
  auto bytes = session.exit_info.Bytes();
  File f;
  if (platform::OpenWithRetry(clock_, f, exit_info_path_, Access::kReadOnly, Share::kDenyWrite) !=
      0)
    return Failure{std::string(kBox) + " Error opening EXITINFO.BBS! (READ)", false};
  const std::size_t got = ReadUpTo(f, bytes);
  f.Close();
  if (got < kExitInfoNameEnd) {
    // Without the caller's name the run would go on as a caller who is not there and end as
    // "Carrier lost.": say what is wrong instead, and write nothing back over the file.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Failure{std::string(kBox) + " EXITINFO.BBS is damaged! (" + std::to_string(got) +
                       " bytes, too short for the caller's name)",
                   true};
  }
  // A short file is taken as far as it goes; the rest of the record is zero, never what an
  // earlier read left in memory.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), std::uint8_t{0});
  if (session.exit_info.MinutesLeft() == 0)
    session.exit_info.SetMinutesLeft(1);
  return std::nullopt;
}

void ExitInfoDropFile::ReadSession(DropFileSession &session) {
  platform::TextReader dorinfo;
  const std::string &dir = dirs_.multi_line ? dirs_.start_dir : dirs_.bbs_sys_dir;
  if (dorinfo.Open(dir + records::kDorInfoFileName, Share::kDenyWrite) == 0) {
    std::string line;
    std::string fourth;
    for (int i = 1; i <= kDorInfoLines && dorinfo.ReadLine(line); ++i)
      if (i == kDorInfoLines)
        fourth = line.substr(0, kDorInfoLineLength);
    if (fourth.size() >= 4)
      session.com_port = static_cast<std::uint8_t>(fourth[3] - '0');
    dorinfo.Close();
  }

  File useron;
  if (useron.Open(dirs_.bbs_sys_dir + records::kUserOnFileName, Access::kReadOnly,
                  Share::kDenyNone) == 0) {
    const std::string name = session.exit_info.UserName();
    std::array<std::uint8_t, kUserOnRecordSize> rec{};
    for (std::size_t index = 0;; ++index) {
      if (useron.ReadExact(rec) != 0)
        break; // the end, or a partial last record
      if (records::GetText<35>(rec, useron_offset::kName) == name) {
        session.node_number = rec[useron_offset::kLine];
        session.useron_index = index;
        session.useron_record = rec;
      }
    }
    useron.Close();
  }
}

bool ExitInfoDropFile::WriteBack(DropFileSession &session, int hour, int minute) {
  File f;
  if (platform::OpenWithRetry(clock_, f, exit_info_path_, Access::kReadWrite, Share::kDenyAll) != 0)
    return false;
  session.exit_info.SetCreationTime(records::TimeText(hour, minute, 0, 0, false, false));
  platform::Check(f.Seek(0), exit_info_path_);
  platform::Check(f.Write(session.exit_info.Bytes()), exit_info_path_);
  platform::Check(f.Close(), exit_info_path_);
  return true;
}

} // namespace zevano::doorrt::dropfile
