#include "testing/bbs_fixture.h"

#include <filesystem>
#include <stdexcept>

#include "platform/file.h"
#include "records/text_helpers.h"

namespace zevano::testing {

using records::ShortText;

void ThrowFileError(const std::string &what, const std::string &path, int error) {
  throw std::runtime_error(what + " " + path + " (DOS error " + std::to_string(error) + ")");
}

void WriteConfigRa(const std::string &path, const rafiles::ConfigRa &config, bool patch) {
  std::vector<std::uint8_t> block(rafiles::kConfigRaSize, 0);
  platform::File file;
  int rc = platform::dos_error::kFileNotFound;
  if (patch)
    rc = file.Open(path, platform::Access::kReadWrite, platform::Share::kDenyWrite);
  if (rc == 0) {
    // Keep what the file holds; a short one is completed with zeros.
    std::size_t got = 0;
    if (rc = file.Read(block, got); rc != 0)
      ThrowFileError("cannot read", path, rc);
  } else if (rc == platform::dos_error::kFileNotFound) {
    rc = file.Create(path, platform::Access::kReadWrite, platform::Share::kDenyWrite);
  }
  if (rc != 0)
    ThrowFileError("cannot open", path, rc);
  config.Encode(block);
  if (rc = file.Seek(0); rc != 0)
    ThrowFileError("cannot seek", path, rc);
  if (rc = file.Write(block); rc != 0)
    ThrowFileError("cannot write", path, rc);
  if (rc = file.Close(); rc != 0)
    ThrowFileError("cannot close", path, rc);
}

rafiles::ConfigRa ReadConfigRa(const std::string &path) {
  records::RecordFile<rafiles::ConfigRa> file;
  if (int rc = file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone); rc != 0)
    ThrowFileError("cannot open", path, rc);
  rafiles::ConfigRa config;
  if (int rc = file.ReadAt(0, config); rc != 0)
    ThrowFileError("cannot read", path, rc);
  return config;
}

rafiles::UserRecord MakeUser(std::string_view name, std::string_view location,
                             std::string_view data_phone, std::string_view voice_phone) {
  rafiles::UserRecord u;
  u.Name = ShortText<35>(name);
  u.Location = ShortText<25>(location);
  u.DataPhone = ShortText<15>(data_phone);
  u.VoicePhone = ShortText<15>(voice_phone);
  u.Attribute = rafiles::kAttrAnsi | rafiles::kAttrClearScreen;
  u.Security = 100;
  u.ScreenLength = 24;
  u.Language = 1;
  return u;
}

rafiles::LastCallRecord MakeLastCall(std::string_view name, std::uint16_t speed,
                                     std::string_view logon, std::string_view logoff) {
  rafiles::LastCallRecord c;
  c.Name = ShortText<35>(name);
  c.Speed = speed;
  c.LogonTime = ShortText<5>(logon);
  c.LogoffTime = ShortText<5>(logoff);
  return c;
}

rafiles::MessagesRaRecord MakeMessageArea(std::uint16_t number, std::uint8_t type,
                                          std::uint8_t attribute, std::string_view jam_base,
                                          std::string_view name) {
  rafiles::MessagesRaRecord a;
  a.AreaNumber = number;
  a.Type = type;
  a.Attribute = attribute;
  a.JamBase = ShortText<60>(jam_base);
  a.Name = ShortText<40>(name);
  return a;
}

records::CallRecord MakeCall(std::string_view name, std::string_view area_code, int day, int month,
                             int year, std::string_view logon, std::uint32_t duration_seconds,
                             std::string_view period, std::string_view zone, double units) {
  records::CallRecord c;
  c.UserName = ShortText<35>(name);
  c.AreaCode = ShortText<10>(area_code);
  c.CallDate = ShortText<5>(records::TwoDigits(day) + "." + records::TwoDigits(month));
  c.LogonTime = ShortText<5>(logon);
  c.Duration = ShortText<6>(records::FormatDuration(duration_seconds));
  c.PeriodName = ShortText<10>(period);
  c.ZoneName = ShortText<10>(zone);
  c.Units = records::Real48(units);
  c.CallDay = static_cast<std::uint16_t>(day);
  c.CallYear = static_cast<std::uint16_t>(year);
  return c;
}

records::CallerRecord MakeCaller(std::string_view name, std::string_view area_code,
                                 std::string_view last_statement_date) {
  records::CallerRecord c;
  c.UserName = ShortText<35>(name);
  c.AreaCode = ShortText<10>(area_code);
  c.LastStatementDate = ShortText<8>(last_statement_date);
  return c;
}

records::AreaCodeChange MakeAreaCodeChange(std::string_view name, std::string_view new_area_code,
                                           std::string_view login_date,
                                           std::string_view login_time) {
  records::AreaCodeChange c;
  c.UserName = ShortText<35>(name);
  c.NewAreaCode = ShortText<10>(new_area_code);
  c.LoginDate = ShortText<5>(login_date);
  c.LoginTime = ShortText<5>(login_time);
  return c;
}

BbsFixture::BbsFixture(std::string root) : root_(std::move(root)) {
  if (root_.empty())
    root_ = "./";
  if (root_.back() != '/')
    root_.push_back('/');
  config.Version = 0x0250;
  config.Address = {2, 240, 5, 0};
  config.BbsName = ShortText<30>(std::string_view("ZEVANO Testbox"));
  config.MultiLine = 1;
  SetConfigDirs();
}

BbsFixture &BbsFixture::UseDrive(char drive) {
  drive_ = (drive >= 'a' && drive <= 'z') ? static_cast<char>(drive - 'a' + 'A') : drive;
  SetConfigDirs();
  return *this;
}

std::string BbsFixture::ConfigDir(std::string_view relative) const {
  if (!drive_)
    return root_ + std::string(relative);
  std::string dos = std::string(1, drive_) + ":\\" + std::string(relative);
  for (char &c : dos) {
    if (c == '/')
      c = '\\';
  }
  return dos;
}

void BbsFixture::SetConfigDirs() {
  config.SystemPath = ShortText<60>(ConfigDir("RA/"));
  config.MsgBasePath = ShortText<60>(ConfigDir("RA/MSGBASE/"));
  config.TextPath = ShortText<60>(ConfigDir("RA/TXT/"));
  config.LogFileName = ShortText<60>(ConfigDir("RA/RA.LOG"));
}

BbsFixture &BbsFixture::AddUser(rafiles::UserRecord user) {
  if (!users)
    users.emplace();
  users->push_back(std::move(user));
  return *this;
}
BbsFixture &BbsFixture::AddUser(std::string_view name, std::string_view location,
                                std::string_view data_phone, std::string_view voice_phone) {
  return AddUser(MakeUser(name, location, data_phone, voice_phone));
}
BbsFixture &BbsFixture::AddLastCall(rafiles::LastCallRecord call) {
  if (!lastcalls)
    lastcalls.emplace();
  lastcalls->push_back(std::move(call));
  return *this;
}
BbsFixture &BbsFixture::AddLastCall(std::string_view name, std::uint16_t speed,
                                    std::string_view logon, std::string_view logoff) {
  return AddLastCall(MakeLastCall(name, speed, logon, logoff));
}
BbsFixture &BbsFixture::AddMessageArea(rafiles::MessagesRaRecord area) {
  if (!message_areas)
    message_areas.emplace();
  message_areas->push_back(std::move(area));
  return *this;
}
BbsFixture &BbsFixture::AddCall(records::CallRecord call) {
  if (!calls)
    calls.emplace();
  calls->push_back(std::move(call));
  return *this;
}
BbsFixture &BbsFixture::AddCaller(records::CallerRecord caller) {
  if (!callers)
    callers.emplace();
  callers->push_back(std::move(caller));
  return *this;
}
BbsFixture &BbsFixture::AddAreaCodeChange(records::AreaCodeChange change) {
  if (!area_code_changes)
    area_code_changes.emplace();
  area_code_changes->push_back(std::move(change));
  return *this;
}

void BbsFixture::Write() {
  for (const char *dir : {"RA/MSGBASE/", "RA/TXT/", "ZEVANO/"}) {
    const std::string longest = ConfigDir(dir);
    if (longest.size() > 60) {
      throw std::runtime_error("fixture directory " + longest +
                               " does not fit CONFIG.RA's 60 characters; use UseDrive");
    }
    std::error_code ec;
    std::filesystem::create_directories(root_ + dir, ec);
    if (ec)
      throw std::runtime_error("cannot create " + root_ + dir + ": " + ec.message());
  }
  if (write_config)
    WriteConfigRa(ConfigRaPath(), config);
  if (users)
    WriteRecordFile(UsersPath(), *users);
  if (lastcalls)
    WriteRecordFile(LastCallPath(), *lastcalls);
  if (message_areas)
    WriteRecordFile(MessagesRaPath(), *message_areas);
  if (calls)
    WriteRecordFile(CallDbPath(), *calls);
  if (callers)
    WriteRecordFile(CallerDbPath(), *callers);
  if (area_code_changes)
    WriteRecordFile(AreaChangePath(), *area_code_changes);
}

std::vector<std::pair<std::string, std::string>> BbsFixture::Environment() const {
  std::vector<std::pair<std::string, std::string>> env;
  env.emplace_back("RA", ConfigDir("RA/"));
  env.emplace_back("ZEVANO_DIR", ProgramDir());
  if (drive_) {
    std::string root = root_;
    if (root.size() > 1)
      root.pop_back(); // the mapping is the drive's root directory
    env.emplace_back(std::string("ZEVANO_DRIVE_") + drive_, root);
  }
  return env;
}

} // namespace zevano::testing
