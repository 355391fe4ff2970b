#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rafiles/user_record.h"

namespace zevano::testing {

// The drop files RemoteAccess leaves for a door, and its LANGUAGE.RA and MODEM.RA, written
// field by field for tests.

inline constexpr std::size_t kExitInfoFileSize = 2363;

// EXITINFO.BBS: the fields a door run looks at. The caller's user record starts at 241.
struct ExitInfoFixture {
  std::uint16_t baud = 19200; // 0 = local logon
  std::uint32_t total_calls = 4711;
  std::string last_caller = "Last Caller";
  rafiles::UserRecord user; // MakeUser's defaults when built by MakeExitInfo
  std::string login_time = "12:00";
  std::string login_date = "12-24-96";
  std::uint16_t minutes_left = 60;
  std::int16_t user_record_number = 0;
  std::uint8_t status_mode = 0;
  // Bytes written: 2363, or less for a truncated file, or more to see what lies beyond.
  std::size_t file_size = kExitInfoFileSize;
  // Raw bytes set after the fields (offset, value): the uninterpreted rest of the record.
  std::vector<std::pair<std::size_t, std::uint8_t>> raw;
};

// A fixture for `name` with ANSI on (and AVATAR when asked).
[[nodiscard]] ExitInfoFixture MakeExitInfo(std::string_view name, bool avatar = false);
[[nodiscard]] std::vector<std::uint8_t> EncodeExitInfo(const ExitInfoFixture &info);
void WriteExitInfo(const std::string &path, const ExitInfoFixture &info);

// DORINFO1.DEF: the usual 13 lines, line 4 "COMn".
void WriteDorInfo(const std::string &path, int com_port, std::string_view first_name = "Test",
                  std::string_view last_name = "Caller");

// USERON.BBS: 214-byte records.
struct UserOnFixture {
  std::string name;
  std::string handle;
  std::uint8_t line = 1;
  std::string location;
  std::uint8_t status = 0;
};
void WriteUserOn(const std::string &path, const std::vector<UserOnFixture> &records,
                 std::size_t extra_bytes = 0);

// LANGUAGE.RA: 466-byte records.
struct LanguageFixture {
  std::string name;
  std::string ral_file;
  std::string text_dir;
};
void WriteLanguageRa(const std::string &path, const std::vector<LanguageFixture> &records,
                     std::size_t extra_bytes = 0);

// MODEM.RA: 1159 bytes; byte 10 asks for a break when output is purged.
void WriteModemRa(const std::string &path, bool break_on_purge);

} // namespace zevano::testing
