#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/message.h"
#include "rafiles/messages_ra.h"

namespace zevano::msgbase {

// Posts the messages of one run into one message area, whatever format its base has. The base
// is opened at the first message and its locks are taken and given back in batches inside, so
// that other nodes' writers get their turn between them; every message is still numbered,
// written and undone on failure on its own. A failed message leaves the base closed; the next
// one opens it anew.
class MessageWriter {
 public:
  virtual ~MessageWriter() = default;
  [[nodiscard]] virtual PostResult Post(const OutgoingMessage& message) = 0;
  // Gives the locks back and closes the base: the first error, with the file it concerns.
  virtual PostResult Close() = 0;
};

// Told of a base that did not close cleanly at the end of a batch, in the middle of a run (the
// run goes on: the next message opens the base anew).
using CloseFailureHandler = std::function<void(const PostResult& closed)>;

// The writer of one message area, or why the area takes no messages.
struct MessageWriterChoice {
  std::unique_ptr<MessageWriter> writer;  // null when the area takes no messages
  std::string refusal;                    // then: the console line
  std::string refusal_log;                // and the log line
};

// The writer for `area` of MESSAGES.RA; `hudson_dir` is the message base directory of
// CONFIG.RA, where a Hudson base lies. Refused: a Hudson board outside 1..200 (its board
// counts cover no more), a JAM area without a base name (its files would land anywhere).
// Nothing is opened yet.
[[nodiscard]] MessageWriterChoice MakeMessageWriter(const rafiles::MessageArea& area,
                                                    std::string_view hudson_dir,
                                                    CloseFailureHandler on_close_failure = {});

// The short name of the area's base format for the console: "JAM" or "HMB".
[[nodiscard]] std::string_view BaseFormatName(const rafiles::MessageArea& area);

// The two formats' writers, as MakeMessageWriter makes them.
[[nodiscard]] std::unique_ptr<MessageWriter> NewHudsonMessageWriter(
    std::string_view base_dir, int board, CloseFailureHandler on_close_failure);
[[nodiscard]] std::unique_ptr<MessageWriter> NewJamMessageWriter(std::string_view base_path);

}  // namespace zevano::msgbase
