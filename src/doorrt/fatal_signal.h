#pragma once
// The fatal-signal path of a door run: the handler may not allocate, so what it writes (the
// "Runtime error" log line and EXITINFO.BBS) is prepared beforehand in plain buffers by
// Runtime::UpdateCrashInfo; Runtime::OnFatalSignal writes it.
#include <cstdint>
#include <string>

namespace zevano::doorrt {

class Runtime;

namespace fatal_signal {
// The run the handler writes for; one at a time.
void Register(Runtime *rt) noexcept;
// Forgets rt when it is the registered run.
void Unregister(const Runtime *rt) noexcept;
[[nodiscard]] bool IsRegistered(const Runtime *rt) noexcept;
// "Runtime error N at SSSS:OOOO within door, back to the BBS."
[[nodiscard]] std::string RuntimeErrorText(int error, std::uintptr_t address);
} // namespace fatal_signal

} // namespace zevano::doorrt
