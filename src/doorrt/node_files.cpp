/*
 * Publishes this node's activity as a one-line file and shows, then erases, the messages left for
 * its caller. The directory, node number and multi-line flag are read from the configuration again
 * on each call that takes a RunData, and without the flag no file is touched. Messages are written
 * through the door's normal output and end in a screen clear, which can lead back here, so a flag
 * stops the second entry.
 */
#include "doorrt/node_files.h"

#include <span>

#include "doorrt/colour_codes.h"
#include "doorrt/door_services.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "rafiles/config_ra.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

constexpr std::size_t kActivityTextMax = 70;

// Set while the node messages are on the screen, so that the ClearScreen that ends them does
// not start them again.
bool g_showing_node_messages = false;

// Resets the flag on every way out, an exception included. A copy would reset it too early, so
// copying is disabled.
struct ShowingGuard {
  ShowingGuard() { g_showing_node_messages = true; }
  ~ShowingGuard() { g_showing_node_messages = false; }
  ShowingGuard(const ShowingGuard &) = delete;
  ShowingGuard &operator=(const ShowingGuard &) = delete;
};

void WaitForEnter(DoorServices &door) {
  for (;;) {
    const char c = door.GetKey();
    if (c == '\r')
      return;
    // An extended key arrives as a zero and then its scan code; left unread, the code would be
    // taken for a key of its own.
    if (c == '\0')
      (void)door.GetKey(); // the scan code of an extended key
  }
}

} // namespace

std::string NodeFiles::ActivityFile() const { return dir + "UserDoes." + std::to_string(node); }

std::string NodeFiles::MessageFile() const { return dir + "NODE" + std::to_string(node) + ".RA"; }

NodeFiles NodeFilesOf(RunData &door) {
  const auto config = door.BbsConfig();
  NodeFiles files;
  files.multi_line = config[rafiles::config_ra_offset::kMultiLine] != 0;
  files.node = door.NodeNumber();
  const std::string dir =
      records::Trim(records::GetText<60>(config, rafiles::config_ra_offset::kNodeFilesDir).view());
  // A field that is empty after trimming selects the system directory.
  files.dir = dir.empty() ? door.BbsSysDir() : platform::WithDirSeparator(dir);
  return files;
}

void SetUserActivity(const NodeFiles &files, std::string_view text) {
  if (!files.multi_line)
    return;
  platform::File file;
  // Deny-all keeps other nodes from reading a half-written line. If the file cannot be created,
  // the update is skipped silently.
  if (file.Create(files.ActivityFile(), platform::Access::kWriteOnly, platform::Share::kDenyAll) !=
      0)
    return;
  std::string line(text.substr(0, std::min(text.size(), kActivityTextMax)));
  line += "\r\n";
  (void)file.Write(std::span(reinterpret_cast<const std::uint8_t *>(line.data()), line.size()));
  (void)file.Close();
}

void SetUserActivity(RunData &door, std::string_view text) {
  SetUserActivity(NodeFilesOf(door), text);
}

void DeleteActivityFile(const NodeFiles &files) {
  if (!files.multi_line)
    return;
  (void)platform::DeleteFile(files.ActivityFile());
}

void DeleteActivityFile(RunData &door) { DeleteActivityFile(NodeFilesOf(door)); }

void ShowNodeMessages(DoorServices &door, CodeInterpreter &codes) {
  if (g_showing_node_messages)
    return;
  const NodeFiles files = NodeFilesOf(door);
  if (!files.multi_line)
    return;
  platform::TextReader reader;
  // A file that cannot be opened means nothing to show, and the screen is left as it is.
  if (reader.Open(files.MessageFile(), platform::Share::kDenyNone) != 0)
    return;
  ShowingGuard showing;
  {
    CodeInterpreter::OutsideText outside(codes);
    std::string line;
    while (reader.ReadLine(line)) {
      std::size_t from = 0;
      // Each 0x01 byte is a pause: "Hello", 0x01, "there" shows Hello, waits for Enter, then shows
      // there. Two in a row wait twice.
      for (std::size_t at; (at = line.find('\x01', from)) != std::string::npos; from = at + 1) {
        if (at > from)
          door.Write(std::string_view(line).substr(from, at - from));
        WaitForEnter(door);
      }
      if (from < line.size())
        door.Write(std::string_view(line).substr(from));
      door.Write("\r\n");
    }
  }
  (void)reader.Close();
  (void)platform::DeleteFile(files.MessageFile());
  // The guard is still alive here, while the outside-text scope has already ended.
  door.ClearScreen();
}

} // namespace zevano::doorrt
