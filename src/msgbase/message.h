#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zevano::msgbase {

// A FidoNet address: zone:net/node.point.
struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const NetAddress &, const NetAddress &) = default;
};

// One message to post (a monthly statement), the same for both message base formats.
// Names and text are code page 437 bytes. The writers take the date and time of writing from
// the clock they are handed and mark the message local and private.
struct OutgoingMessage {
  std::string from;    // sender; the Hudson header keeps 35 characters, JAM 65
  std::string to;      // recipient; Hudson 35, JAM 65
  std::string subject; // Hudson 72, JAM 100
  // The whole text, stored unchanged: the PID kludge line first (0x01 "PID: ..." CR), then the
  // lines with the ends the caller gives them. Any length; Hudson stores it in 255-byte blocks.
  std::string text;
  bool netmail = false;   // a netmail area: netmail attributes; JAM writes both addresses
  NetAddress origin;      // the system's own address
  NetAddress destination; // for a statement also the system's own address
};

enum class PostStatus {
  kPosted,
  kInvalidBoard, // Hudson board outside 1..200: nothing was written
  kBaseFull,     // Hudson base at its text block limit or numbering exhausted: nothing written
  kFileError,    // a file could not be opened, read, locked or written: see error and file
};

// What a writer did. A failure leaves the base as it was before the call wherever it can.
struct PostResult {
  PostStatus status = PostStatus::kPosted;
  int error = 0;    // file error number (platform/dos_error.h, JAM 500 = out of memory)
  std::string file; // the file the error concerns
  std::uint32_t message_number = 0; // the number the posted message got
  int board = 0;                    // the refused board (kInvalidBoard)
  [[nodiscard]] bool ok() const noexcept { return status == PostStatus::kPosted; }
};

// A short German text for the caller's console and log lines, e.g.
// "Hudson-Brett 201 ungueltig (erlaubt 1 bis 200)" or "Fehler 5 bei /ra/msg/MSGIDX.BBS".
[[nodiscard]] std::string DescribeFailure(const PostResult &result);

// Whether a failure is the base refusing writes (a full disk, a read-only file system, no
// permission, a Hudson base at its limits), which the next message would meet as well; a lock
// held too long is not.
[[nodiscard]] bool RefusesWrites(const PostResult &result);

// The text cut into blocks of at most 255 bytes; every block but the last holds exactly 255.
// An empty text gives one empty block.
[[nodiscard]] std::vector<std::string> SplitTextBlocks(std::string_view text);

} // namespace zevano::msgbase
