#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message.h"
#include "msgbase/message_writer.h"
#include "platform/clock.h"

namespace zevano::msgbase {

inline constexpr int kMinHudsonBoard = 1;
inline constexpr int kMaxHudsonBoard = 200;
[[nodiscard]] constexpr bool IsValidHudsonBoard(int board) noexcept {
  return board >= kMinHudsonBoard && board <= kMaxHudsonBoard;
}

// Appends one message to the Hudson base in base_dir (the message base directory of
// CONFIG.RA, a DOS or native path) on board 1..200: a new number in MSGINFO.BBS, then
// MSGIDX.BBS, MSGTOIDX.BBS, MSGTXT.BBS (the text in 255-byte blocks, any number of them) and
// MSGHDR.BBS. Writers on other nodes wait: MSGINFO.BBS is held from reading the numbers to the
// last append. Refused without writing anything: a board outside 1..200 (kInvalidBoard), a base
// holding 65525 text blocks or more, or one the message would carry past block 65535, or
// numbers at 65535 (kBaseFull), a missing, locked (beyond the waits) or damaged file
// (kFileError). A write that fails half-way is undone. Writes nothing to console or log.
[[nodiscard]] PostResult WriteHudsonMessage(std::string_view base_dir, int board,
                                            const OutgoingMessage &message, platform::Clock &clock);

// Appends many messages to one Hudson base with its files opened and MSGINFO.BBS locked once,
// for a run that posts many: each message is numbered, appended, checked and undone on failure
// exactly as WriteHudsonMessage does it, and MSGINFO.BBS is rewritten for every message, so a
// crash between two messages leaves a consistent base. While it is open, other writers wait
// (the files are held with deny write): close it after a batch. The first Write opens the base;
// a file error closes it again, and the next Write opens it anew.
//
// While gathering, Write numbers and lays out each message as above but keeps its records in
// memory; Flush (or Close) then puts all of them on disk with one write per file, MSGINFO.BBS
// first. A Flush that fails takes back what it appended, puts the numbers back as they were
// before the gathered messages and closes the base: none of them is written.
//
// Each message's files are written text first, then header, index and recipient index, and
// MSGINFO.BBS last: a base whose MSGINFO.BBS is as before a batch holds none of the batch's
// messages, however far their records got.
class HudsonBaseWriter {
public:
  // The clock gives the messages' dates and times the waits for files other nodes hold.
  HudsonBaseWriter(std::string_view base_dir, int board, platform::Clock &clock);
  ~HudsonBaseWriter();
  HudsonBaseWriter(const HudsonBaseWriter &) = delete;
  HudsonBaseWriter &operator=(const HudsonBaseWriter &) = delete;

  [[nodiscard]] PostResult Write(const OutgoingMessage &message);
  // Closes the files and gives the lock back; the first error of closing.
  PostResult Close();
  [[nodiscard]] bool IsOpen() const noexcept;
  // Only while nothing is gathered.
  void SetGathering(bool on) noexcept;
  [[nodiscard]] PostResult Flush();
  // What Flush is about to write: the numbers and the four files' lengths before and after
  // it, for Recover.
  [[nodiscard]] std::vector<std::uint8_t> GatheredState() const;
  // Forgets what is gathered and closes the base; the files stay as they are on disk.
  void Discard() noexcept;
  // Takes a batch cut short (the last of `batches`, when MSGINFO.BBS is still as before it and
  // the files hold no more than it would have added) back out of the files, then finds the
  // probe's messages written since the first of them. The base is closed again.
  [[nodiscard]] PostResult Recover(std::span<const std::vector<std::uint8_t>> batches,
                                   const MessageProbe &probe, std::vector<std::string> &found);

private:
  struct Base;
  // Without room for the first message's blocks checked when first_blocks is 0.
  [[nodiscard]] PostResult Open(std::size_t first_blocks);
  [[nodiscard]] PostResult WriteRecords(Base &b,
                                        std::span<const std::span<const std::uint8_t>> recs,
                                        std::span<const std::uint8_t> info);

  std::string dir_;
  int board_;
  platform::Clock &clock_;
  std::unique_ptr<Base> base_;
  bool gathering_ = false;
};

} // namespace zevano::msgbase
