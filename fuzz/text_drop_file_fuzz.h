#pragma once
// One text drop file (DOOR32.SYS, DOOR.SYS or DORINFO1.DEF alone) through the reader the door
// runs: the caller it makes for the runtime, the session it hands on, the message of a bad file,
// and the area code the door takes from the phone numbers. Input: the drop file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doorrt/dropfile/text_drop_file.h"
#include "fuzz_support.h"
#include "memory_file.h"
#include "phone_checks.h"
#include "testing/fake_clock.h"

namespace zevano::fuzz {

// "telnet:N" or "fd:N" with N a handle of at most five digits, or empty.
inline bool IsLineName(std::string_view name) {
  if (name.empty())
    return true;
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos)
    return false;
  const std::string_view kind = name.substr(0, colon);
  const std::string_view digits = name.substr(colon + 1);
  if (kind != "telnet" && kind != "fd")
    return false;
  if (digits.empty() || digits.size() > 5)
    return false;
  for (const char c : digits)
    if (c < '0' || c > '9')
      return false;
  return true;
}

inline int FuzzTextDropFile(doorrt::dropfile::DropFileKind kind, const std::uint8_t *data,
                            std::size_t size) {
  using namespace doorrt::dropfile;
  // The login is stamped with the clock's time; a fixed one keeps every run alike.
  static testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 0));
  const std::string path = "/fuzz/node/" + std::string(DropFileName(kind));
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  PutFile(path, bytes);
  TextDropFile reader(kind, path, false, clock);
  DropFileSession session;
  session.exit_info.Bytes()[0] = 0xAA; // a good read sets every byte of the caller
  const auto failure = reader.ReadCaller(session);
  // The door shows the reader's message; the parser alone says the same of the same bytes.
  const TextDropResult parsed = ParseTextDropFile(kind, bytes, path, false);
  if (failure) {
    Require(!reader.fields() && !parsed.fields);
    Require(failure->message.starts_with("\xFE ") &&
            failure->message.find(path) != std::string::npos);
    Require(failure->message == "\xFE " + parsed.error);
    return 0;
  }
  Require(reader.fields().has_value() && parsed.fields.has_value());
  const TextDropFields &f = *reader.fields();
  Require(f.name == parsed.fields->name && f.line_name == parsed.fields->line_name);
  Require(!f.name.empty() && f.name.size() <= 35 && f.alias.size() <= 35);
  Require(IsLineName(f.line_name));
  Require(kind == DropFileKind::kDoor32 || f.line_name.empty());

  // A second read (after a child program) keeps the caller as it is.
  session.exit_info.SetMinutesLeft(7);
  Require(!reader.ReadCaller(session) && session.exit_info.MinutesLeft() == 7);
  session.exit_info.SetMinutesLeft(f.minutes_left == 0 ? 1 : f.minutes_left);

  reader.ReadSession(session);
  Require(session.kind == kind && session.line_name == f.line_name);
  Require(session.node_number == f.node && session.com_port == f.com_port);
  Require(!session.useron_index);

  // What the door reads of the caller.
  const doorrt::ExitInfo &e = session.exit_info;
  Require(e.UserName() == f.name && e.MinutesLeft() != 0 && e.ScreenLength() != 0);
  Require(e.Security() == f.security && e.LoginTime().size() == 5 && e.LoginDate().size() == 8);
  Require((f.baud == 0) == (e.BaudRate() == 0));
  // DORINFO1.DEF: a caller on a port is remote, whatever rate the file gives (DOOR.SYS takes
  // a rate of 0 as a local login).
  if (kind == DropFileKind::kDorInfo)
    Require((f.com_port != 0) == (f.baud != 0));
  for (const std::string &phone : {e.DataPhone(), e.VoicePhone()})
    RequirePhoneParsing(phone);

  // Judged against descriptors of every kind: a handle that is no line gives way to standard
  // input and output (said in the note) or names the file; ZEVANO_LINE set leaves it alone.
  ReadOptions judged;
  judged.line.probe = [](int fd) {
    return static_cast<platform::DescriptorKind>(static_cast<unsigned>(fd) % 6);
  };
  const TextDropResult probed = ParseTextDropFile(kind, bytes, path, judged);
  if (probed.fields) {
    Require(IsLineName(probed.fields->line_name) || probed.fields->line_name == "stdio");
    Require((probed.fields->line_name == "stdio") == !probed.fields->line_note.empty());
    Require(probed.fields->line_note.empty() || probed.fields->line_note.starts_with(path));
  } else {
    Require(probed.error.starts_with(path + " line "));
  }
  judged.line.given = true;
  const TextDropResult given = ParseTextDropFile(kind, bytes, path, judged);
  Require(!given.fields || given.fields->line_name.empty());

  // The board that lets callers use their alias: the alias where there is one.
  const TextDropResult aliased = ParseTextDropFile(kind, bytes, path, true);
  Require(aliased.fields.has_value());
  Require(aliased.fields->name == (f.alias.empty() ? f.name : f.alias));
  return 0;
}

} // namespace zevano::fuzz
