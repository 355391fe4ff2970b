#pragma once
// How long the programs wait for a share-mode gate or a NamedLock held by another process, what
// runs while they wait, and why a gate could not be used.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zevano::platform {

// The deadline of every such wait: two minutes, or ZEVANO_LOCK_WAIT seconds when set (a test's
// or an impatient sysop's choice). A wait that runs out fails with error 5.
inline constexpr std::uint32_t kDefaultLockWaitMs = 120000;
[[nodiscard]] std::uint32_t LockWaitLimitMs();

// The README, zevutil(1), zevano(1) and the PACKEN service example say "two minutes" and
// "default 120": change them with it.
static_assert(kDefaultLockWaitMs == 2 * 60 * 1000, "the documentation says two minutes");

// Called about ten times a second while a wait lasts (not while it is already running). It may
// end the program (ProgramExit): the waiting open then holds nothing. The door installs its
// carrier and hang-up watch here. Returns the check it replaces.
using LockWaitCheck = std::function<void()>;
LockWaitCheck SetLockWaitCheck(LockWaitCheck check);

// Why the last gate that could not be used was refused, naming the gate file and the lock
// directory; empty when the last gate taken was fine. Cleared by a gate taken.
[[nodiscard]] const std::string &GateProblem() noexcept;

// The gate file in the lock directory that keeps the share modes of the existing file at path
// (for a sysop looking for who holds it); empty when the file or the lock directory is not there.
[[nodiscard]] std::string GateFileOf(std::string_view path);

} // namespace zevano::platform
