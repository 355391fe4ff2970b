#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/hudson_writer.h"
#include "msgbase/message_writer.h"

namespace zevano::msgbase {
namespace {

// The Hudson base is opened and locked once for a batch of messages, then given back so that
// other nodes' writers get their turn. The messages of a batch are gathered and written a
// share at a time, five writes for all of a share.
class HudsonMessageWriter final : public MessageWriter {
public:
  HudsonMessageWriter(std::string_view base_dir, int board, WrittenHandler on_written,
                      CloseFailureHandler on_close_failure, BatchHandler on_batch,
                      platform::Clock &clock)
      : base_(base_dir, board, clock), on_written_(std::move(on_written)),
        on_close_failure_(std::move(on_close_failure)), on_batch_(std::move(on_batch)) {
    base_.SetGathering(true);
  }
  ~HudsonMessageWriter() override { (void)Close(); }

  PostResult Post(OutgoingMessage message) override {
    PostResult result = base_.Write(message);
    if (!result.ok()) {
      // Refused before anything of it was gathered: the messages before it come first.
      FlushHeld();
      return result;
    }
    held_bytes_ += message.text.size();
    held_.push_back({std::move(message), result});
    if (++batch_ == kBatch) {
      FlushHeld();
      EndBatch();
    } else if (held_bytes_ >= kHeldBytes) {
      FlushHeld();
    }
    return result;
  }

  PostResult Close() override {
    FlushHeld();
    batch_ = 0;
    return base_.Close();
  }

  void Abandon() noexcept override {
    held_.clear();
    held_bytes_ = 0;
    batch_ = 0;
    base_.Discard();
  }

  PostResult Recover(std::span<const std::vector<std::uint8_t>> batches, const MessageProbe &probe,
                     std::vector<std::string> &found) override {
    FlushHeld();
    batch_ = 0;
    return base_.Recover(batches, probe, found);
  }

private:
  struct Held {
    OutgoingMessage message;
    PostResult result;
  };

  bool Report(const PostResult &result) { return !on_written_ || on_written_(result); }

  void EndBatch() {
    batch_ = 0;
    if (const PostResult closed = base_.Close(); !closed.ok() && on_close_failure_)
      on_close_failure_(closed);
  }

  // Announces what is gathered and puts it on disk. A batch its handler refuses is dropped.
  PostResult WriteBatch(std::span<const Held> held) {
    if (on_batch_) {
      BatchIntent intent;
      intent.state = base_.GatheredState();
      for (const Held &h : held)
        intent.recipients.push_back(h.message.to);
      if (PostResult refused = on_batch_(intent); !refused.ok()) {
        base_.Discard();
        return refused;
      }
    }
    return base_.Flush();
  }

  // Puts the held messages on disk and reports them. When their common write fails (and is
  // taken back), they are written one at a time, each a batch of its own with its result.
  void FlushHeld() {
    if (held_.empty())
      return;
    std::vector<Held> held = std::move(held_);
    held_.clear();
    held_bytes_ = 0;
    if (const PostResult written = WriteBatch(held); written.ok()) {
      for (const Held &h : held)
        (void)Report(h.result);
      return;
    }
    batch_ = 0; // the failed write closed the base
    for (const Held &h : held) {
      PostResult result = base_.Write(h.message);
      if (result.ok()) {
        if (const PostResult written = WriteBatch(std::span<const Held>(&h, 1)); !written.ok())
          result = written;
        else if (++batch_ == kBatch)
          EndBatch();
      }
      if (!Report(result))
        break;
    }
  }

  // Opening a Hudson base costs more (five files, their share modes and the numbering lock);
  // a batch still holds it for a moment only.
  static constexpr int kBatch = 1024;
  // The texts held at most before they are written, so that a batch of long statements does
  // not take much memory.
  static constexpr std::size_t kHeldBytes = 64 * 1024;
  HudsonBaseWriter base_;
  WrittenHandler on_written_;
  CloseFailureHandler on_close_failure_;
  BatchHandler on_batch_;
  int batch_ = 0; // messages taken since the base was opened
  std::vector<Held> held_;
  std::size_t held_bytes_ = 0;
};

} // namespace

std::unique_ptr<MessageWriter> NewHudsonMessageWriter(std::string_view base_dir, int board,
                                                      WrittenHandler on_written,
                                                      CloseFailureHandler on_close_failure,
                                                      BatchHandler on_batch,
                                                      platform::Clock &clock) {
  return std::make_unique<HudsonMessageWriter>(base_dir, board, std::move(on_written),
                                               std::move(on_close_failure), std::move(on_batch),
                                               clock);
}

} // namespace zevano::msgbase
