#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

#include "msgbase/message.h"
#include "rafiles/messages_ra.h"

namespace zevano::msgbase {

// What a statement of one run looks like in the base, to find it again: the recipient among
// `recipients`, sender and subject as posted (cut as the format cuts them), the text beginning
// with `text_start`, written on one of `days`.
struct MessageProbe {
  std::vector<std::string> recipients;
  std::string from;
  std::string subject;
  std::string text_start;
  std::vector<platform::DateTime> days;
};

// A batch about to be written: the base's state before it and after it (the writer's own
// record, given back to Recover) and the recipients of its messages.
struct BatchIntent {
  std::vector<std::uint8_t> state;
  std::vector<std::string> recipients;
};
// Told of each batch before any of it reaches the base; a failure (it could not be recorded)
// keeps the batch out of the base: its messages fail with that result.
using BatchHandler = std::function<PostResult(const BatchIntent &batch)>;

// Posts the messages of one run into one message area, whatever format its base has. The base
// is opened at the first message and its locks are taken and given back in batches inside, so
// that other nodes' writers get their turn between them. The messages of a batch are held and
// written together, a few writes for all of them; a message is on disk only when the
// WrittenHandler says so. Should their common write fail, it is taken back and the held
// messages are written one by one, each numbered, written and undone on failure on its own,
// with its own result. A failed message leaves the base closed; the next one opens it anew.
//
// Every batch is announced to the BatchHandler before any of it is written, and each file of
// the base is written so that a batch cut short (the program killed) is seen on the next run:
// the texts and headers first, then the index, and the base's own counts (MSGINFO.BBS, the JAM
// base header) last. Recover then makes such a base whole again and finds what was written.
class MessageWriter {
public:
  virtual ~MessageWriter() = default;
  // A message refused at once gives its failure here, after the messages held before it have
  // been reported. A message taken (ok) is held: its result, written or failed, goes to the
  // WrittenHandler later, at the latest in Close. Taken by value: a held message is kept
  // until it is on disk, and a caller done with it can hand it over without a copy.
  [[nodiscard]] virtual PostResult Post(OutgoingMessage message) = 0;
  // Writes what is held, gives the locks back and closes the base: the first error of closing,
  // with the file it concerns.
  virtual PostResult Close() = 0;
  // Drops what is held and gives the base back without writing anything more and without
  // telling the handlers: for a run that stops (an error stop unwinding).
  virtual void Abandon() noexcept = 0;
  // After a run that ended while the batches of `batches` were on their way (their states as
  // the BatchHandler was given them, in that order): a batch cut short is taken out of the
  // base again, and the statements from `probe` that those batches put into the base are
  // looked up. Their recipients go to `found`, one entry a message. A base that cannot be
  // opened or read is a failure; nothing is posted before this.
  [[nodiscard]] virtual PostResult Recover(std::span<const std::vector<std::uint8_t>> batches,
                                           const MessageProbe &probe,
                                           std::vector<std::string> &found) = 0;
};

// Told of every message Post held, in the order of posting, once it is on disk (ok) or has
// failed. Returns whether to go on: false leaves the messages still held unwritten (and
// unreported), as if they had never been posted.
using WrittenHandler = std::function<bool(const PostResult &written)>;

// Told of a base that did not close cleanly at the end of a batch, in the middle of a run (the
// run goes on: the next message opens the base anew).
using CloseFailureHandler = std::function<void(const PostResult &closed)>;

// The writer of one message area, or why the area takes no messages.
struct MessageWriterChoice {
  std::unique_ptr<MessageWriter> writer; // null when the area takes no messages
  std::string refusal;                   // then: the console line
  std::string refusal_log;               // and the log line
};

// The writer for `area` of MESSAGES.RA; `hudson_dir` is the message base directory of
// CONFIG.RA, where a Hudson base lies. Refused: a Hudson board outside 1..200 (its board
// counts cover no more), a JAM area without a base name (its files would land anywhere).
// Nothing is opened yet. The clock gives the messages' dates and times the waits for locks.
[[nodiscard]] MessageWriterChoice MakeMessageWriter(const rafiles::MessageArea &area,
                                                    std::string_view hudson_dir,
                                                    WrittenHandler on_written,
                                                    CloseFailureHandler on_close_failure,
                                                    BatchHandler on_batch, platform::Clock &clock);

// The short name of the area's base format for the console: "JAM" or "HMB".
[[nodiscard]] std::string_view BaseFormatName(const rafiles::MessageArea &area);

// The two formats' writers, as MakeMessageWriter makes them.
[[nodiscard]] std::unique_ptr<MessageWriter>
NewHudsonMessageWriter(std::string_view base_dir, int board, WrittenHandler on_written,
                       CloseFailureHandler on_close_failure, BatchHandler on_batch,
                       platform::Clock &clock);
[[nodiscard]] std::unique_ptr<MessageWriter> NewJamMessageWriter(std::string_view base_path,
                                                                 WrittenHandler on_written,
                                                                 BatchHandler on_batch,
                                                                 platform::Clock &clock);

} // namespace zevano::msgbase
