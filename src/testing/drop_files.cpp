#include "testing/drop_files.h"

#include <stdexcept>

#include "records/le_codec.h"
#include "records/short_text.h"
#include "testing/bbs_fixture.h"
#include "testing/temp_dir.h"

namespace zevano::testing {
namespace {

using records::PutText;
using records::ShortText;

constexpr std::size_t kUserOnSize = 214;
constexpr std::size_t kLanguageSize = 466;
constexpr std::size_t kModemSize = 1159;

} // namespace

ExitInfoFixture MakeExitInfo(std::string_view name, bool avatar) {
  ExitInfoFixture f;
  f.user = MakeUser(name, "Berlin", "030-1234567", "030-7654321");
  if (avatar)
    f.user.Attribute2 |= rafiles::kAttr2Avatar;
  return f;
}

std::vector<std::uint8_t> EncodeExitInfo(const ExitInfoFixture &info) {
  std::vector<std::uint8_t> b(std::max(info.file_size, kExitInfoFileSize), 0);
  records::PutWord(b, 0, info.baud);
  records::PutLong(b, 2, info.total_calls);
  PutText<35>(b, 6, ShortText<35>(info.last_caller));
  info.user.Encode(std::span(b).subspan(rafiles::kExitInfoUserOffset, rafiles::kUserRecordSize));
  PutText<5>(b, 1278, ShortText<5>(info.login_time));
  PutText<8>(b, 1284, ShortText<8>(info.login_date));
  records::PutWord(b, 1293, info.minutes_left);
  records::PutInt16(b, 1299, info.user_record_number);
  b[2263] = info.status_mode;
  for (const auto &[off, v] : info.raw)
    if (off < b.size())
      b[off] = v;
  b.resize(info.file_size);
  return b;
}

void WriteExitInfo(const std::string &path, const ExitInfoFixture &info) {
  WriteFileBytes(path, EncodeExitInfo(info));
}

void WriteDorInfo(const std::string &path, int com_port, std::string_view first_name,
                  std::string_view last_name) {
  std::string s = "ZEVANO Testbox\r\nSysop\r\nSysop\r\nCOM" + std::to_string(com_port) +
                  "\r\n19200 BAUD,N,8,1\r\n0\r\n" + std::string(first_name) + "\r\n" +
                  std::string(last_name) + "\r\nBerlin\r\n1\r\n100\r\n60\r\n-1\r\n";
  WriteFileBytes(path, s);
}

void WriteUserOn(const std::string &path, const std::vector<UserOnFixture> &records,
                 std::size_t extra_bytes) {
  std::vector<std::uint8_t> all;
  for (const UserOnFixture &r : records) {
    std::vector<std::uint8_t> rec(kUserOnSize, 0);
    PutText<35>(rec, 0, ShortText<35>(r.name));
    PutText<35>(rec, 36, ShortText<35>(r.handle));
    rec[72] = r.line;
    PutText<25>(rec, 75, ShortText<25>(r.location));
    rec[101] = r.status;
    all.insert(all.end(), rec.begin(), rec.end());
  }
  all.resize(all.size() + extra_bytes, 0x55);
  WriteFileBytes(path, all);
}

void WriteLanguageRa(const std::string &path, const std::vector<LanguageFixture> &records,
                     std::size_t extra_bytes) {
  std::vector<std::uint8_t> all;
  for (const LanguageFixture &r : records) {
    std::vector<std::uint8_t> rec(kLanguageSize, 0);
    PutText<20>(rec, 0, ShortText<20>(r.name));
    PutText<60>(rec, 22, ShortText<60>(r.ral_file));
    PutText<60>(rec, 144, ShortText<60>(r.text_dir));
    all.insert(all.end(), rec.begin(), rec.end());
  }
  all.resize(all.size() + extra_bytes, 0x55);
  WriteFileBytes(path, all);
}

void WriteModemRa(const std::string &path, bool break_on_purge) {
  std::vector<std::uint8_t> b(kModemSize, 0);
  b[10] = break_on_purge ? 1 : 0;
  WriteFileBytes(path, b);
}

} // namespace zevano::testing
