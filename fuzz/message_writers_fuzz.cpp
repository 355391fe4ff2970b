// The writers over an existing message base: a JAM base (.jhr header, file sizes, a partial
// .jdx) and a Hudson base (MSGINFO.BBS and its counters) read back as PACKEN opens them, then a
// statement posted and the base closed. Input: first byte (bit 0: netmail, bits 1-7: the Hudson
// board), then .jhr, .jdt, .jdx, .jlr, MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS and
// MSGTXT.BBS (see SplitParts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "memory_file.h"
#include "msgbase/message_writer.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

using namespace zevano;

namespace {

using fuzz::Require;

// A statement posted and the base closed: a posted message got a number, a failure names its
// file.
void PostOne(msgbase::MessageWriter &writer, bool netmail) {
  msgbase::OutgoingMessage m;
  m.from = "ZEVANO";
  m.to = "Hans Muster";
  m.subject = "Abrechnung";
  m.text = "\x01PID: ZEVANO\rZeile eins\r\nZeile zwei\r";
  m.netmail = netmail;
  m.origin = {2, 240, 5, 0};
  m.destination = m.origin;
  const msgbase::PostResult posted = writer.Post(m);
  if (!posted.ok())
    Require(posted.status != msgbase::PostStatus::kFileError || !posted.file.empty());
  const msgbase::PostResult closed = writer.Close();
  if (!closed.ok())
    Require(!closed.file.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  static testing::TempDir dir; // the locks need a real directory
  if (size < 1)
    return 0;
  const bool netmail = data[0] & 1;
  const int board = 1 + (data[0] >> 1);
  const auto parts = fuzz::SplitParts<9>(data + 1, size - 1);
  const std::string jam = dir / "STATS";
  fuzz::PutFile(jam + ".jhr", parts[0]);
  fuzz::PutFile(jam + ".jdt", parts[1]);
  fuzz::PutFile(jam + ".jdx", parts[2]);
  fuzz::PutFile(jam + ".jlr", parts[3]);
  const std::string hudson = dir.path();
  fuzz::PutFile(hudson + "MSGINFO.BBS", parts[4]);
  fuzz::PutFile(hudson + "MSGIDX.BBS", parts[5]);
  fuzz::PutFile(hudson + "MSGTOIDX.BBS", parts[6]);
  fuzz::PutFile(hudson + "MSGHDR.BBS", parts[7]);
  fuzz::PutFile(hudson + "MSGTXT.BBS", parts[8]);

  // Held messages are reported as they reach the base; the target only needs them written.
  const msgbase::WrittenHandler written = [](const msgbase::PostResult &) { return true; };
  PostOne(*msgbase::NewJamMessageWriter(jam, written, {}, clock), netmail);
  PostOne(*msgbase::NewHudsonMessageWriter(hudson, board, written, {}, {}, clock), netmail);
  return 0;
}
