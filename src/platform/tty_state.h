#pragma once
// Internal to the platform layer: the saved modes of the terminals the door changed, so that
// every way out (normal end, exception, signal) can put them back.
#include <string_view>

namespace zevano::platform::tty_state {

// Saves the terminal mode of fd; `reset_text` (at most 31 bytes) is written to fd when it is
// restored. Returns a slot number, or -1 when fd is no terminal or no slot is free.
int Save(int fd, std::string_view reset_text = {}) noexcept;
// Restores the slot's mode (writing its reset text) and frees the slot.
void Restore(int slot) noexcept;
// Restores every saved mode; async-signal-safe.
void RestoreAll() noexcept;

} // namespace zevano::platform::tty_state
