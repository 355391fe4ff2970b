#include <memory>
#include <string>

#include "msgbase/jam_message_base.h"
#include "msgbase/message_writer.h"
#include "platform/clock.h"
#include "records/text_helpers.h"

namespace zevano::msgbase {
namespace {

std::string DateText(const platform::DateTime& t) {
  return records::TwoDigits(t.month) + "-" + records::TwoDigits(t.day) + "-" +
         records::TwoDigits(t.year % 100);
}

// A JAM base is created when missing, opened at the first message and kept open for the run;
// every message is still written under the base header's lock.
class JamMessageWriter final : public MessageWriter {
 public:
  explicit JamMessageWriter(std::string_view base_path) : base_path_(base_path) {}
  ~JamMessageWriter() override { (void)Close(); }

  PostResult Post(const OutgoingMessage& message) override {
    if (!jam_) {
      jam_ = std::make_unique<JamMessageBase>();
      if (!jam_->IsValid()) return Failed(kJamErrorNoMemory, {});
      jam_->SetBasePath(base_path_);
      if (!jam_->BaseComplete()) {
        if (const int rc = jam_->CreateBase()) return Failed(rc, jam_->LastErrorFile());
      }
      if (const int rc = jam_->OpenBase()) return Failed(rc, jam_->LastErrorFile());
    }
    JamMessageBase& jam = *jam_;
    // A few messages are written under one taking of the base header's lock: each would take
    // and give it back (and rewrite the header) otherwise. Other writers wait no longer than
    // these few messages take.
    if (batch_ == 0 && !jam.LockBase()) return Failed(jam.LastError(), jam.LastErrorFile());
    jam.SetMailType(message.netmail ? kJamMailNet : kJamMailLocal);
    jam.StartMessage();
    jam.SetSender(message.from);
    jam.SetRecipient(message.to);
    const platform::DateTime now = platform::CurrentClock().Now();
    jam.SetDate(DateText(now));
    jam.SetTime(records::TwoDigits(now.hour) + ":" + records::TwoDigits(now.minute));
    jam.SetReplyTo(0);
    jam.SetLocal(true);
    jam.SetPrivate(true);
    jam.SetCost(0);
    jam.SetFirstReply(0);
    jam.SetRead(false);
    jam.SetCrash(false);
    if (message.netmail) {
      jam.SetOrigin(message.origin);
      jam.SetDestination(message.destination);
      jam.SetSent(true);
    }
    jam.SetSubject(message.subject);
    jam.AddText(message.text);
    ++batch_;
    if (const int rc = jam.WriteMessage()) return Failed(rc, jam.LastErrorFile());
    if (batch_ == kBatch && !EndBatch()) return Failed(jam.LastError(), jam.LastErrorFile());
    PostResult posted;
    posted.message_number = jam.LastMessageNumber();
    return posted;
  }

  PostResult Close() override {
    PostResult closed;
    closed.file = base_path_;
    if (!jam_) return closed;
    int rc = EndBatch() ? 0 : jam_->LastError();
    const int close_rc = jam_->CloseBase();
    if (rc == 0) rc = close_rc;
    jam_.reset();
    if (rc != 0) {
      closed.status = PostStatus::kFileError;
      closed.error = rc;
    }
    return closed;
  }

 private:
  // A failed base is closed; the next message opens it anew.
  PostResult Failed(int error, const std::string& file) {
    PostResult r;
    r.status = PostStatus::kFileError;
    r.error = error;
    r.file = file;
    (void)Close();
    return r;
  }

  // Writes the base header and gives its lock back after a batch of messages.
  bool EndBatch() {
    if (batch_ == 0) return true;
    batch_ = 0;
    return jam_->UnlockBase();
  }

  static constexpr int kBatch = 32;
  std::string base_path_;
  std::unique_ptr<JamMessageBase> jam_;
  int batch_ = 0;  // messages written under the current lock
};

}  // namespace

std::unique_ptr<MessageWriter> NewJamMessageWriter(std::string_view base_path) {
  return std::make_unique<JamMessageWriter>(base_path);
}

}  // namespace zevano::msgbase
