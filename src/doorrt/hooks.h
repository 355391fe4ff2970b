#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::doorrt {

class Runtime;

// The places where the rest of the runtime plugs into the start/end, output and key-poll
// machinery of Runtime. Each has a default that does nothing (or the plain behaviour), so a
// runtime without them is complete for a door that needs none of it.

// The code interpreter of the output device: backtick colour codes and RemoteAccess control
// codes. It sits between the AVATAR stage and the caller; what it returns is sent to the caller
// and interpreted by the local ANSI interpreter. It may act directly on the runtime
// (SetForeground, MoveCursor, ClearScreen ...), also re-entering Write.
class TextCodeStage {
public:
  virtual ~TextCodeStage() = default;
  // Called with every chunk of output before its bytes (centring looks at the whole chunk).
  virtual void BeginChunk(Runtime &rt, std::string_view chunk) {
    (void)rt;
    (void)chunk;
  }
  // The hot-key watch: true skips the output byte.
  virtual bool SuppressByte(Runtime &rt) {
    (void)rt;
    return false;
  }
  // One character the AVATAR stage passed on; appends the text to show.
  virtual void Expand(Runtime &rt, char c, std::string &out) {
    (void)rt;
    out.push_back(c);
  }
  // Backtick codes are interpreted: line input then echoes a typed backtick twice, and
  // EditField refuses it.
  [[nodiscard]] virtual bool CodesEnabled() const { return false; }
  // A code is being collected (its bytes held back until it is complete).
  [[nodiscard]] virtual bool HoldsCode() const { return false; }
};

// The background work of every key poll: the time limit, the idle watch, sysop keys and the
// status line. The carrier watch and the hang-up signals are handled by Runtime itself.
class PollHooks {
public:
  virtual ~PollHooks() = default;
  // InitRuntime: the default sysop-key table is set up here.
  virtual void Init(Runtime &rt) { (void)rt; }
  // StartDoor, after the caller's line is open: installs the default time and idle hooks.
  virtual void InstallDefaultHooks(Runtime &rt) { (void)rt; }
  // Runs in every KeyAvailable after the carrier watch: tick accounting, minutes left,
  // status-line refreshes.
  virtual void PeriodicCheck(Runtime &rt) { (void)rt; }
  // An extended key of the local keyboard (scan code). Returns true when it was taken (a sysop
  // key handler ran, or a status page was chosen); otherwise it reaches the door, except F1-F10,
  // which never do.
  virtual bool LocalExtendedKey(Runtime &rt, std::uint8_t scan) {
    (void)rt;
    (void)scan;
    return false;
  }
  // End of every KeyAvailable after StartDoor: keys_pending resets the idle counters, else the
  // idle watch runs.
  virtual void IdleWatch(Runtime &rt, bool keys_pending) {
    (void)rt;
    (void)keys_pending;
  }
  // Draws status page 1-9 (10 = off, 0 = none stored) at the start of the door run.
  virtual void DrawStatusLine(Runtime &rt, int page) {
    (void)rt;
    (void)page;
  }
  // First step of the exit handling: the status line off (the stored page stays).
  virtual void StatusLineOff(Runtime &rt) { (void)rt; }
};

// The BBS log and the node files.
class LogHooks {
public:
  virtual ~LogHooks() = default;
  // Appends one line to the BBS system log. Default: Runtime::WriteLogLine.
  virtual void WriteLog(Runtime &rt, std::string_view text);
  // The activity text other nodes see (StartDoor sets the runtime's own).
  virtual void SetUserActivity(Runtime &rt, std::string_view text) {
    (void)rt;
    (void)text;
  }
  // End of every ClearScreen while the door runs: pending node messages are shown here.
  virtual void AfterClearScreen(Runtime &rt) { (void)rt; }
  // Exit handling, after EXITINFO.BBS was written: the activity file is deleted here.
  virtual void AtExit(Runtime &rt) { (void)rt; }
};

} // namespace zevano::doorrt
