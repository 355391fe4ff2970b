#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/jam_message_base.h"
#include "msgbase/message_writer.h"
#include "platform/clock.h"

namespace zevano::msgbase {
namespace {

// A JAM base is created when missing, opened at the first message and kept open for the run;
// every message is still written under the base header's lock. The messages of one holding of
// the lock are gathered and written together, three writes for all of them.
class JamMessageWriter final : public MessageWriter {
public:
  JamMessageWriter(std::string_view base_path, WrittenHandler on_written, BatchHandler on_batch,
                   platform::Clock &clock)
      : base_path_(base_path), on_written_(std::move(on_written)), on_batch_(std::move(on_batch)),
        clock_(clock) {}
  ~JamMessageWriter() override { (void)Close(); }

  PostResult Post(OutgoingMessage message) override {
    PostResult result = Write(message, true);
    if (!result.ok())
      return result; // Write reported the held messages before failing
    held_bytes_ += message.text.size();
    held_.push_back({std::move(message), result});
    if (batch_ == kBatch || held_bytes_ >= kHeldBytes)
      FlushHeld();
    return result;
  }

  PostResult Close() override {
    FlushHeld();
    PostResult closed;
    closed.file = base_path_;
    if (!jam_)
      return closed;
    int rc = EndBatch() ? 0 : jam_->LastError();
    const int close_rc = jam_->CloseBase();
    if (rc == 0)
      rc = close_rc;
    jam_.reset();
    if (rc != 0) {
      closed.status = PostStatus::kFileError;
      closed.error = rc;
    }
    return closed;
  }

  void Abandon() noexcept override {
    held_.clear();
    held_bytes_ = 0;
    if (!jam_)
      return;
    jam_->DiscardGathered();
    (void)EndBatch();
    (void)jam_->CloseBase();
    jam_.reset();
  }

  PostResult Recover(std::span<const std::vector<std::uint8_t>> batches, const MessageProbe &probe,
                     std::vector<std::string> &found) override {
    if (const PostResult closed = Close(); !closed.ok())
      return closed;
    if (const PostResult opened = Open(); !opened.ok())
      return opened;
    const int rc = jam_->RecoverBatches(batches, probe, found);
    const PostResult failed = rc ? Failed(rc, jam_->LastErrorFile()) : PostResult{};
    if (const PostResult closed = Close(); failed.ok() && !closed.ok())
      return closed;
    return failed;
  }

private:
  struct Held {
    OutgoingMessage message;
    PostResult result;
  };

  bool Report(const PostResult &result) { return !on_written_ || on_written_(result); }

  // Creates the base when it is missing and opens it.
  PostResult Open() {
    jam_ = std::make_unique<JamMessageBase>(clock_);
    if (!jam_->IsValid())
      return Failed(kJamErrorNoMemory, {});
    jam_->SetBasePath(base_path_);
    if (!jam_->BaseComplete()) {
      if (const int rc = jam_->CreateBase())
        return Failed(rc, jam_->LastErrorFile());
    }
    if (const int rc = jam_->OpenBase())
      return Failed(rc, jam_->LastErrorFile());
    return {};
  }

  // One message into the base, gathered or written at once.
  PostResult Write(const OutgoingMessage &message, bool gather) {
    if (!jam_) {
      if (PostResult opened = Open(); !opened.ok())
        return opened;
    }
    JamMessageBase &jam = *jam_;
    // A few messages are written under one taking of the base header's lock: each would take
    // and give it back (and rewrite the header) otherwise. Other writers wait no longer than
    // these few messages take.
    if (batch_ == 0 && !jam.LockBase())
      return Failed(jam.LastError(), jam.LastErrorFile());
    jam.SetGathering(gather);
    jam.StartOutgoing(message, clock_.Now());
    ++batch_;
    const int rc = jam.WriteMessage();
    jam.SetGathering(false);
    if (rc)
      return Failed(rc, jam.LastErrorFile());
    PostResult posted;
    posted.message_number = jam.LastMessageNumber();
    return posted;
  }

  // Announces what is gathered, puts it on disk and gives the lock back, which writes the
  // base header: the batch is in the base only then. A batch its handler refuses is dropped.
  PostResult WriteBatch(std::span<const Held> held) {
    if (on_batch_) {
      BatchIntent intent;
      intent.state = jam_->GatheredState();
      for (const Held &h : held)
        intent.recipients.push_back(h.message.to);
      if (PostResult refused = on_batch_(intent); !refused.ok()) {
        jam_->DiscardGathered();
        (void)Close();
        return refused;
      }
    }
    if (jam_->WriteGathered() != 0 || !EndBatch())
      return Failed(jam_->LastError(), jam_->LastErrorFile());
    return {};
  }

  // Puts the held messages on disk and reports them. When their common write fails (and is
  // taken back), they are written one at a time, each a batch of its own with its result.
  void FlushHeld() {
    if (held_.empty())
      return;
    std::vector<Held> held = std::move(held_);
    held_.clear();
    held_bytes_ = 0;
    if (WriteBatch(held).ok()) {
      for (const Held &h : held)
        (void)Report(h.result);
      return;
    }
    for (const Held &h : held) {
      PostResult result = Write(h.message, true);
      if (result.ok()) {
        if (const PostResult written = WriteBatch(std::span<const Held>(&h, 1)); !written.ok())
          result = written;
      }
      if (!Report(result))
        break;
    }
  }

  // A failed base is closed (after the messages held before are reported); the next message
  // opens it anew.
  PostResult Failed(int error, const std::string &file) {
    PostResult r;
    r.status = PostStatus::kFileError;
    r.error = error;
    r.file = file;
    (void)Close();
    return r;
  }

  // Writes the base header and gives its lock back after a batch of messages.
  bool EndBatch() {
    if (batch_ == 0)
      return true;
    batch_ = 0;
    return jam_->UnlockBase();
  }

  static constexpr int kBatch = 32;
  // The texts held at most before they are written, for a batch of long statements.
  static constexpr std::size_t kHeldBytes = 256 * 1024;
  std::string base_path_;
  WrittenHandler on_written_;
  BatchHandler on_batch_;
  platform::Clock &clock_;
  std::unique_ptr<JamMessageBase> jam_;
  int batch_ = 0; // messages written under the current lock
  std::vector<Held> held_;
  std::size_t held_bytes_ = 0;
};

} // namespace

std::unique_ptr<MessageWriter> NewJamMessageWriter(std::string_view base_path,
                                                   WrittenHandler on_written, BatchHandler on_batch,
                                                   platform::Clock &clock) {
  return std::make_unique<JamMessageWriter>(base_path, std::move(on_written), std::move(on_batch),
                                            clock);
}

} // namespace zevano::msgbase
