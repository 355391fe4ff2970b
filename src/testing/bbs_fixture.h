#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rafiles/config_ra.h"
#include "rafiles/lastcall.h"
#include "rafiles/messages_ra.h"
#include "rafiles/user_record.h"
#include "records/area_code_change.h"
#include "records/call_record.h"
#include "records/caller_record.h"
#include "records/record_file.h"

namespace zevano::testing {

// Writes `records` to `path` through their encoders: a new file, or behind the whole records of
// an existing one when `append` is set. Throws std::runtime_error on failure.
template <records::FixedSizeRecord R>
void WriteRecordFile(const std::string &path, const std::vector<R> &records, bool append = false);
// Every whole record of `path`. Throws std::runtime_error when it cannot be read.
template <records::FixedSizeRecord R>
[[nodiscard]] std::vector<R> ReadRecordFile(const std::string &path);

// CONFIG.RA with `config` encoded into a zeroed block, or into the block of an existing file
// (whose other bytes are kept) when `patch` is set.
void WriteConfigRa(const std::string &path, const rafiles::ConfigRa &config, bool patch = false);
[[nodiscard]] rafiles::ConfigRa ReadConfigRa(const std::string &path);

// Record builders with the values the programs would write.
[[nodiscard]] rafiles::UserRecord MakeUser(std::string_view name, std::string_view location = {},
                                           std::string_view data_phone = {},
                                           std::string_view voice_phone = {});
[[nodiscard]] rafiles::LastCallRecord MakeLastCall(std::string_view name, std::uint16_t speed,
                                                   std::string_view logon, std::string_view logoff);
[[nodiscard]] rafiles::MessagesRaRecord MakeMessageArea(std::uint16_t number, std::uint8_t type,
                                                        std::uint8_t attribute,
                                                        std::string_view jam_base,
                                                        std::string_view name = {});
// A recorded call: CallDate "DD.MM", CallDay, CallYear from the date; Duration from the seconds.
[[nodiscard]] records::CallRecord MakeCall(std::string_view name, std::string_view area_code,
                                           int day, int month, int year, std::string_view logon,
                                           std::uint32_t duration_seconds, std::string_view period,
                                           std::string_view zone, double units);
// A new caller's record (statement day 1, no netmail address, not deleted).
[[nodiscard]] records::CallerRecord MakeCaller(std::string_view name, std::string_view area_code,
                                               std::string_view last_statement_date);
[[nodiscard]] records::AreaCodeChange MakeAreaCodeChange(std::string_view name,
                                                         std::string_view new_area_code,
                                                         std::string_view login_date,
                                                         std::string_view login_time);

// A whole fake BBS installation in a directory, written through the project's own encoders:
//
//   root/RA/            RemoteAccess system directory: CONFIG.RA, LASTCALL.BBS, MESSAGES.RA
//   root/RA/MSGBASE/    message base directory: USERS.BBS
//   root/RA/TXT/        text files directory
//   root/ZEVANO/        program directory: ZEVANO.CDB, ZEVANO.USR, NNEWNMBR.TDT
//
// The members hold what Write lays out; change them freely before calling it. A record file
// held as std::nullopt is not written (the programs must cope with it missing); an empty
// vector writes an empty file. CONFIG.RA's directories point into the tree: as native paths,
// or, after UseDrive('C'), as DOS paths "C:\RA\..." with the drive mapped to root by
// Environment(). Each directory text must fit its 60 characters (Write throws otherwise).
//
// To add a file: a member with its content, a line in Write, a path accessor.
class BbsFixture {
public:
  explicit BbsFixture(std::string root);

  // Writes CONFIG.RA as DOS paths on this drive letter (mapped by Environment()).
  BbsFixture &UseDrive(char drive);

  BbsFixture &AddUser(rafiles::UserRecord user);
  BbsFixture &AddUser(std::string_view name, std::string_view location, std::string_view data_phone,
                      std::string_view voice_phone);
  BbsFixture &AddLastCall(rafiles::LastCallRecord call);
  BbsFixture &AddLastCall(std::string_view name, std::uint16_t speed, std::string_view logon,
                          std::string_view logoff);
  BbsFixture &AddMessageArea(rafiles::MessagesRaRecord area);
  BbsFixture &AddCall(records::CallRecord call);
  BbsFixture &AddCaller(records::CallerRecord caller);
  BbsFixture &AddAreaCodeChange(records::AreaCodeChange change);

  // Creates the directories and writes every file. Throws std::runtime_error on failure.
  void Write();

  // Native directories, ending in '/'.
  [[nodiscard]] const std::string &Root() const noexcept { return root_; }
  [[nodiscard]] std::string RaDir() const { return root_ + "RA/"; }
  [[nodiscard]] std::string MsgBaseDir() const { return root_ + "RA/MSGBASE/"; }
  [[nodiscard]] std::string TextDir() const { return root_ + "RA/TXT/"; }
  [[nodiscard]] std::string ProgramDir() const { return root_ + "ZEVANO/"; }
  // Native file paths.
  [[nodiscard]] std::string ConfigRaPath() const { return RaDir() + "CONFIG.RA"; }
  [[nodiscard]] std::string UsersPath() const { return MsgBaseDir() + "USERS.BBS"; }
  [[nodiscard]] std::string LastCallPath() const { return RaDir() + "LASTCALL.BBS"; }
  [[nodiscard]] std::string MessagesRaPath() const { return RaDir() + "MESSAGES.RA"; }
  [[nodiscard]] std::string CallDbPath() const { return ProgramDir() + "ZEVANO.CDB"; }
  [[nodiscard]] std::string CallerDbPath() const { return ProgramDir() + "ZEVANO.USR"; }
  [[nodiscard]] std::string AreaChangePath() const { return ProgramDir() + "NNEWNMBR.TDT"; }

  // The variables a program run on this tree needs: RA, ZEVANO_DIR, and the drive mapping.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> Environment() const;

  // CONFIG.RA, prefilled: version 0x0250, the tree's directories, "ZEVANO Testbox",
  // 2:240/5.0, log file RA.LOG in the system directory, multi-line system (drop files in
  // the node's directory).
  rafiles::ConfigRa config;
  bool write_config = true;
  std::optional<std::vector<rafiles::UserRecord>> users{std::in_place};
  std::optional<std::vector<rafiles::LastCallRecord>> lastcalls{std::in_place};
  std::optional<std::vector<rafiles::MessagesRaRecord>> message_areas;
  std::optional<std::vector<records::CallRecord>> calls;
  std::optional<std::vector<records::CallerRecord>> callers;
  std::optional<std::vector<records::AreaCodeChange>> area_code_changes;

private:
  void SetConfigDirs();
  [[nodiscard]] std::string ConfigDir(std::string_view relative) const;

  std::string root_;
  char drive_ = 0;
};

// ---- template definitions ----

void ThrowFileError(const std::string &what, const std::string &path, int error);

template <records::FixedSizeRecord R>
void WriteRecordFile(const std::string &path, const std::vector<R> &records, bool append) {
  records::RecordFile<R> file;
  int rc = platform::dos_error::kFileNotFound;
  if (append)
    rc = file.Open(path, platform::Access::kReadWrite, platform::Share::kDenyWrite);
  if (rc == platform::dos_error::kFileNotFound) {
    rc = file.Create(path, platform::Access::kReadWrite, platform::Share::kDenyWrite);
  }
  if (rc != 0)
    ThrowFileError("cannot open", path, rc);
  for (const R &r : records) {
    if (rc = file.Append(r); rc != 0)
      ThrowFileError("cannot write", path, rc);
  }
  if (rc = file.Close(); rc != 0)
    ThrowFileError("cannot close", path, rc);
}

template <records::FixedSizeRecord R> std::vector<R> ReadRecordFile(const std::string &path) {
  records::RecordFile<R> file;
  if (int rc = file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone); rc != 0)
    ThrowFileError("cannot open", path, rc);
  std::vector<R> out;
  records::RecordReader<R> reader(file);
  R r;
  bool have = false;
  while (true) {
    if (int rc = reader.Next(r, have); rc != 0)
      ThrowFileError("cannot read", path, rc);
    if (!have)
      break;
    out.push_back(std::move(r));
  }
  return out;
}

} // namespace zevano::testing
