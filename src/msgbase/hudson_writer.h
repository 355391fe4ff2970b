#pragma once
#include <string_view>

#include "msgbase/message.h"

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
                                            const OutgoingMessage& message);

}  // namespace zevano::msgbase
