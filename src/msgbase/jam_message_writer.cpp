#include <memory>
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
  JamMessageWriter(std::string_view base_path, WrittenHandler on_written)
      : base_path_(base_path), on_written_(std::move(on_written)) {}
  ~JamMessageWriter() override { (void)Close(); }

  PostResult Post(OutgoingMessage message) override {
    PostResult result = Write(message, true);
    if (!result.ok())
      return result; // Write reported the held messages before failing
    held_bytes_ += message.text.size();
    held_.push_back({std::move(message), result});
    if (batch_ == kBatch)
      FlushHeld(true);
    else if (held_bytes_ >= kHeldBytes)
      FlushHeld(false);
    return result;
  }

  PostResult Close() override {
    FlushHeld(false);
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

private:
  struct Held {
    OutgoingMessage message;
    PostResult result;
  };

  bool Report(const PostResult &result) { return !on_written_ || on_written_(result); }

  // One message into the base, gathered or written at once.
  PostResult Write(const OutgoingMessage &message, bool gather) {
    if (!jam_) {
      jam_ = std::make_unique<JamMessageBase>();
      if (!jam_->IsValid())
        return Failed(kJamErrorNoMemory, {});
      jam_->SetBasePath(base_path_);
      if (!jam_->BaseComplete()) {
        if (const int rc = jam_->CreateBase())
          return Failed(rc, jam_->LastErrorFile());
      }
      if (const int rc = jam_->OpenBase())
        return Failed(rc, jam_->LastErrorFile());
    }
    JamMessageBase &jam = *jam_;
    // A few messages are written under one taking of the base header's lock: each would take
    // and give it back (and rewrite the header) otherwise. Other writers wait no longer than
    // these few messages take.
    if (batch_ == 0 && !jam.LockBase())
      return Failed(jam.LastError(), jam.LastErrorFile());
    jam.SetGathering(gather);
    jam.StartOutgoing(message, platform::CurrentClock().Now());
    ++batch_;
    const int rc = jam.WriteMessage();
    jam.SetGathering(false);
    if (rc)
      return Failed(rc, jam.LastErrorFile());
    PostResult posted;
    posted.message_number = jam.LastMessageNumber();
    return posted;
  }

  // Puts the held messages on disk and reports them, then gives the lock back at the end of a
  // batch; as without gathering, a header that cannot be written fails the batch's last
  // message. When their common write fails (and is taken back), they are written one at a
  // time as without gathering, each with its result.
  void FlushHeld(bool end_batch) {
    if (held_.empty())
      return;
    std::vector<Held> held = std::move(held_);
    held_.clear();
    held_bytes_ = 0;
    if (jam_->WriteGathered() == 0) {
      PostResult last = held.back().result;
      if (end_batch && !EndBatch())
        last = Failed(jam_->LastError(), jam_->LastErrorFile());
      for (std::size_t i = 0; i + 1 < held.size(); ++i)
        (void)Report(held[i].result);
      (void)Report(last);
      return;
    }
    (void)Close(); // nothing held is in the base now
    for (const Held &h : held) {
      PostResult result = Write(h.message, false);
      if (result.ok() && batch_ == kBatch && !EndBatch())
        result = Failed(jam_->LastError(), jam_->LastErrorFile());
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
  std::unique_ptr<JamMessageBase> jam_;
  int batch_ = 0; // messages written under the current lock
  std::vector<Held> held_;
  std::size_t held_bytes_ = 0;
};

} // namespace

std::unique_ptr<MessageWriter> NewJamMessageWriter(std::string_view base_path,
                                                   WrittenHandler on_written) {
  return std::make_unique<JamMessageWriter>(base_path, std::move(on_written));
}

} // namespace zevano::msgbase
