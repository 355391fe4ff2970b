#pragma once
#include <string_view>

#include "doorrt/colour_codes.h"
#include "doorrt/display_file.h"
#include "doorrt/door_services.h"
#include "doorrt/status_line.h"
#include "doorrt/sysop_keys.h"
#include "doorrt/time_watch.h"

namespace zevano::doorrt {

// The runtime's services above the output device and the keyboards, one per door run: the
// code language and display files, the time and idle watch, the status line and the sysop keys.
// The output device and the key poll call in through the seams named below.
class Session final : public CommandLineRunner, public SysopPrograms {
public:
  explicit Session(DoorServices &door_services)
      : door_(door_services), codes(door_services, display, time, *this),
        display(door_services, door_services, door_services, door_services, codes),
        time(door_services, door_services, door_services, door_services, status),
        status(door_services, door_services), keys(door_services, display, status, time, *this) {}
  ~Session() override = default;
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

private:
  DoorServices &door_;

public:
  CodeInterpreter codes;
  DisplayFiles display;
  TimeWatch time;
  StatusLine status;
  SysopKeys keys;

  // --- seams for the output device, for each chunk and each byte of it ---
  void BeginChunk(std::string_view chunk) { codes.BeginChunk(chunk); }
  [[nodiscard]] bool SuppressOutputByte() { return display.SuppressOutputByte(); }
  [[nodiscard]] std::string InterpretChar(char c) { return codes.Feed(c); }
  // At the end of every ClearScreen once the door runs.
  void AfterClearScreen();
  // A ^X command line, run for the caller.
  void RunCommandLine(std::string_view command) override;
  // The sysop keys' programs.
  void Chat() override;
  void EditUser() override;
  bool RunProgram(std::string_view command_line, ChildConsole console) override;

  // --- seams for the key poll (KeyAvailable) ---
  void PeriodicCheck() { time.PeriodicCheck(); }
  // An extended key of the local keyboard; true when it is taken (a sysop key or F1-F10).
  [[nodiscard]] bool LocalExtendedKey(std::uint8_t scan) { return keys.OnLocalExtendedKey(scan); }
  void AfterPoll(bool key_pending) { time.IdleWatch(key_pending); }
};

} // namespace zevano::doorrt
