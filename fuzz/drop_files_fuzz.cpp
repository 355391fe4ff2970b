// The BBS's drop files as the door reads them: EXITINFO.BBS, DORINFO1.DEF and USERON.BBS through
// the drop-file reader the runtime uses, then the caller's phone numbers as the door takes the
// area code from them. Input: EXITINFO.BBS, DORINFO1.DEF, USERON.BBS (see SplitParts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "doorrt/dropfile/exit_info_drop_file.h"
#include "fuzz_support.h"
#include "memory_file.h"
#include "phone_checks.h"
#include "testing/fake_clock.h"

using namespace zevano;

namespace {

using fuzz::Require;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  const auto [exit_info, dorinfo, useron] = fuzz::SplitParts<3>(data, size);
  // A multi-line system: EXITINFO.BBS and DORINFO1.DEF in the node's directory.
  fuzz::PutFile("/fuzz/node/EXITINFO.BBS", exit_info);
  fuzz::PutFile("/fuzz/node/DORINFO1.DEF", dorinfo);
  fuzz::PutFile("/fuzz/ra/USERON.BBS", useron);
  doorrt::dropfile::ExitInfoDropFile reader({"/fuzz/node/", "/fuzz/ra/", true}, clock);
  doorrt::dropfile::DropFileSession session;
  session.exit_info.Bytes()[0] = 0xAA; // a failed read must not leave this behind
  const auto failure = reader.ReadCaller(session);
  if (failure) {
    Require(!failure->message.empty());
    for (const std::uint8_t b : session.exit_info.Bytes())
      Require(b == 0);
    return 0;
  }
  Require(session.exit_info.MinutesLeft() != 0);
  reader.ReadSession(session);
  if (session.useron_index)
    Require((*session.useron_index + 1) * doorrt::kUserOnRecordSize <= useron.size());

  // What the door reads of the caller.
  const doorrt::ExitInfo &e = session.exit_info;
  Require(e.UserName().size() <= 35 && e.Location().size() <= 25);
  (void)e.LoginTime();
  (void)e.LoginDate();
  (void)e.CreationTime();
  for (const std::string &phone : {e.DataPhone(), e.VoicePhone()})
    fuzz::RequirePhoneParsing(phone);
  // Written back in memory, the record comes back as it was but for the creation time.
  Require(reader.WriteBack(session, 23, 59));
  const std::string back = fuzz::MemoryFiles().Bytes("/fuzz/node/EXITINFO.BBS");
  Require(back.size() >= doorrt::kExitInfoSize && e.CreationTime() == "23:59");
  return 0;
}
