#include <memory>
#include <string>
#include <utility>

#include "msgbase/hudson_writer.h"
#include "msgbase/message_writer.h"

namespace zevano::msgbase {
namespace {

// The Hudson base is opened and locked once for a batch of messages, then given back so that
// other nodes' writers get their turn.
class HudsonMessageWriter final : public MessageWriter {
 public:
  HudsonMessageWriter(std::string_view base_dir, int board, CloseFailureHandler on_close_failure)
      : base_(base_dir, board), on_close_failure_(std::move(on_close_failure)) {}
  ~HudsonMessageWriter() override { (void)Close(); }

  PostResult Post(const OutgoingMessage& message) override {
    PostResult result = base_.Write(message);
    if (result.ok() && ++batch_ == kBatch) {
      batch_ = 0;
      if (const PostResult closed = base_.Close(); !closed.ok() && on_close_failure_)
        on_close_failure_(closed);
    }
    return result;
  }

  PostResult Close() override {
    batch_ = 0;
    return base_.Close();
  }

 private:
  // Opening a Hudson base costs more (five files, their share modes and the numbering lock);
  // a batch still holds it for a moment only.
  static constexpr int kBatch = 1024;
  HudsonBaseWriter base_;
  CloseFailureHandler on_close_failure_;
  int batch_ = 0;  // messages written since the base was opened
};

}  // namespace

std::unique_ptr<MessageWriter> NewHudsonMessageWriter(std::string_view base_dir, int board,
                                                      CloseFailureHandler on_close_failure) {
  return std::make_unique<HudsonMessageWriter>(base_dir, board, std::move(on_close_failure));
}

}  // namespace zevano::msgbase
