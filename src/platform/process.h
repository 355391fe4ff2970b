#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::platform {

// The current directory, as an absolute native path without a trailing '/'.
[[nodiscard]] std::string CurrentDirectory();
// Changes the current directory; 0 or a DOS error number.
[[nodiscard]] int ChangeDirectory(std::string_view path);

// The board's files are for its user and group: takes every permission of others off what this
// process creates (umask |= 007), however it was started. A stricter umask stays as it is.
void KeepNewFilesFromOthers() noexcept;

// Signals of a door run. The handler runs on an alternate stack inside the signal handler: it
// may only use the async-signal-safe helpers below. It receives the run-time error number that
// stands for the signal and the faulting address (0 when there is none).
using FatalSignalHandler = void (*)(int error_number, std::uintptr_t address) noexcept;

// Installs the door's signal handling: SIGHUP, SIGTERM and SIGINT only set the hang-up flag
// (the door treats them like a lost carrier); SIGPIPE is ignored; SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT put every saved terminal mode back, call `handler` and end the process
// with the error number as exit code.
void InstallDoorSignals(FatalSignalHandler handler);
// Restores the default actions (tests, and before a child program is started).
void RemoveDoorSignals();

[[nodiscard]] bool HangupRequested() noexcept;
void SetHangupRequested(bool requested) noexcept;

// Run-time error numbers that stand for fatal signals, as DOS programs of the time reported
// comparable faults: 200 division by zero (SIGFPE), 216 general protection fault (SIGSEGV,
// SIGBUS), 217 unhandled exception (SIGILL, SIGABRT and uncaught C++ exceptions).
inline constexpr int kErrorDivisionByZero = 200;
inline constexpr int kErrorProtectionFault = 216;
inline constexpr int kErrorUnhandledException = 217;
[[nodiscard]] int RuntimeErrorOfSignal(int signal_number) noexcept;

// --- async-signal-safe helpers (no allocation, no locks) ---

// Puts every terminal mode saved by the line and the local terminal back, and writes their
// reset texts (attributes off, cursor shown).
void RestoreTerminalsNow() noexcept;
// Local time of day from the wall clock and the UTC offset taken when the signals were
// installed.
void SafeTimeOfDay(int &hour, int &minute, int &second) noexcept;
// Local month (1-12) and day (1-31) the same way.
void SafeDate(int &month, int &day) noexcept;
// Writes n bytes at offset of an existing file; true when all were written.
bool SafeWriteAt(const char *native_path, std::uint64_t offset, const void *data,
                 std::size_t n) noexcept;
// Appends n bytes to a file, creating it when missing; true when all were written.
bool SafeAppend(const char *native_path, const void *data, std::size_t n) noexcept;

} // namespace zevano::platform
