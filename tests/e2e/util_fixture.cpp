#include "util_fixture.h"

#include <span>

#include "rafiles/config_ra.h"

namespace zevano::e2e {
namespace {

template <class R> std::vector<R> DecodeAll(const std::string &bytes) {
  std::vector<R> out;
  for (std::size_t off = 0; off + R::kSize <= bytes.size(); off += R::kSize) {
    out.push_back(
        R::Decode(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()) + off, R::kSize)));
  }
  return out;
}

} // namespace

UtilFixture::UtilFixture()
    : bbs_(dir_.path()), prog_(bbs_.ProgramDir()), ra_(bbs_.RaDir()), sys_(bbs_.RaDir()),
      msg_(bbs_.MsgBaseDir()) {
  // The system directory without its final separator: the utility appends one.
  bbs_.config.SystemPath = records::ShortText<60>(sys_.substr(0, sys_.size() - 1));
  bbs_.Write();
  Config({"LOGLEVEL = 5", "ZEVUTILLOG = ZEVUTIL.LOG"});
  ConfigRa();
  Users({});
  LastCalls({});
  // Every list and record file present, so that no open waits for its retry.
  ProgFile("CITY.KST", "0221 Koeln\r\n02203 Koeln-Porz\r\n");
  ProgFile("REGIO50.KST", "0211 Duesseldorf\r\n0228 Bonn\r\n");
  ProgFile("REGIO200.KST", "0201 Essen\r\n");
  ProgFile("FEIERTAG.CTL", "; bundesweite Feiertage\r\n0101\r\n0105\r\n0310\r\n2512\r\n2612\r\n");
  ProgFile("ZEVANO.CDB", "");
  ProgFile("ZEVANO.USR", "");
  testing::WriteFileBytes(root() + "ZEVUTIL.LOG", "");
}

void UtilFixture::Config(const std::vector<std::string> &lines) const {
  std::string text;
  for (const auto &l : lines)
    text += l + "\r\n";
  testing::WriteFileBytes(prog_ + "ZEVANO.CFG", text);
}

void UtilFixture::ProgFile(const std::string &name, const std::string &bytes) const {
  testing::WriteFileBytes(prog_ + name, bytes);
}

void UtilFixture::ConfigRa(std::uint16_t version, std::size_t size) const {
  rafiles::ConfigRa c = bbs_.config;
  c.Version = version;
  testing::WriteConfigRa(ra_ + "CONFIG.RA", c);
  if (size) {
    std::string block = testing::ReadFileBytes(ra_ + "CONFIG.RA");
    block.resize(size, '\0');
    testing::WriteFileBytes(ra_ + "CONFIG.RA", block);
  }
}

void UtilFixture::Users(const std::vector<FixtureUser> &users) const {
  std::vector<rafiles::UserRecord> recs;
  for (const auto &u : users)
    recs.push_back(testing::MakeUser(u.name, "Koeln", u.data_phone, u.voice_phone));
  testing::WriteRecordFile(msg_ + "USERS.BBS", recs);
}

void UtilFixture::LastCalls(const std::vector<FixtureCall> &calls) const {
  std::vector<rafiles::LastCallRecord> recs;
  for (const auto &c : calls)
    recs.push_back(testing::MakeLastCall(c.name, c.speed, c.logon, c.logoff));
  testing::WriteRecordFile(sys_ + "LASTCALL.BBS", recs);
}

void UtilFixture::AreaCodeChanges(const std::vector<records::AreaCodeChange> &changes) const {
  testing::WriteRecordFile(prog_ + "NNEWNMBR.TDT", changes);
}

void UtilFixture::Callers(const std::vector<records::CallerRecord> &callers) const {
  testing::WriteRecordFile(prog_ + "ZEVANO.USR", callers);
}

std::vector<records::CallRecord> UtilFixture::CallRecords() const {
  return DecodeAll<records::CallRecord>(testing::ReadFileBytes(prog_ + "ZEVANO.CDB"));
}

std::vector<records::CallerRecord> UtilFixture::CallerRecords() const {
  return DecodeAll<records::CallerRecord>(testing::ReadFileBytes(prog_ + "ZEVANO.USR"));
}

RunOptions UtilFixture::Options(std::vector<std::string> args, const std::string &fake_time) const {
  RunOptions o;
  o.args = std::move(args);
  o.env = {{"RA", ra_}, {"ZEVANO_DIR", prog_}};
  o.cwd = root();
  o.fake_time = fake_time;
  return o;
}

RunResult UtilFixture::Run(std::vector<std::string> args, const std::string &fake_time) const {
  return RunProgram(ZevutilPath(), Options(std::move(args), fake_time));
}

std::string Lines(const std::string &output) {
  std::string out;
  out.reserve(output.size());
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')
      continue;
    out.push_back(output[i]);
  }
  return out;
}

int SpanSeconds(const std::string &logon, const std::string &logoff) {
  const int a = std::stoi(logon.substr(0, 2)) * 3600 + std::stoi(logon.substr(3, 2)) * 60;
  int b = std::stoi(logoff.substr(0, 2)) * 3600 + std::stoi(logoff.substr(3, 2)) * 60;
  if (std::stoi(logoff.substr(0, 2)) < std::stoi(logon.substr(0, 2)))
    b += 86400;
  return b - a;
}

int DurationSeconds(const std::string &duration) {
  const auto colon = duration.find(':');
  return std::stoi(duration.substr(0, colon)) * 60 + std::stoi(duration.substr(colon + 1));
}

} // namespace zevano::e2e
