#pragma once
#include <string>
#include <string_view>

namespace zevano::platform {

// A node folder of zevhost, held for one caller: the folder opened as itself (never through a
// link), and its lock file "zevhost.lock" locked (flock) by this process. The lock lives as
// long as any process holds the descriptor: the caller's process and the door it becomes
// inherit it, so a door keeps its node also when zevhost is killed and started again.
struct NodeClaim {
  enum class State { kHeld, kBusy, kRefused };
  State state = State::kRefused;
  std::string problem; // kRefused: why the folder is not used
  int dir_fd = -1;     // kHeld: the folder, close-on-exec
  int lock_fd = -1;    // kHeld: the locked lock file, close-on-exec
};

inline constexpr char kNodeLockName[] = "zevhost.lock";

// Makes the folder (rwx for user and group) when it is missing, and holds it unless a door
// holds it already (kBusy) or it is no plain folder of this user that others may not write,
// or its lock file is no plain file of ours (kRefused, with the reason).
[[nodiscard]] NodeClaim ClaimNodeFolder(const std::string &path);
// Closes what the claim holds (the lock goes when no other process holds it any more).
void CloseNodeClaim(NodeClaim &claim) noexcept;

// Writes a new file `name` in the folder in place of whatever was there (a link is replaced,
// never followed), for the user and group only. False when it could not be written whole.
bool WriteFreshFileAt(int dir_fd, const std::string &name, std::string_view bytes);

// A node folder nobody holds any more, tidied: its drop file and lock file go, and the folder
// too when nothing else is left in it. Held, refused or missing folders are left as they are.
void TidyNodeFolder(const std::string &path);

} // namespace zevano::platform
