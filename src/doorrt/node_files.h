#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::doorrt {

class DoorServices;
class RunData;

// The per-node files of a multi-line system: the activity file other nodes read to see what
// this node's caller does, and the message file through which they send this caller messages.
struct NodeFiles {
  bool multi_line = false;
  std::string dir; // node-file directory, ending in a separator
  std::uint8_t node = 1;

  [[nodiscard]] std::string ActivityFile() const;
  [[nodiscard]] std::string MessageFile() const;
};

// From CONFIG.RA: the multi-line byte, and the node-file directory (else the system directory).
[[nodiscard]] NodeFiles NodeFilesOf(RunData &door);

// Replaces the activity file's line with the first 70 characters of text (multi-line only).
void SetUserActivity(const NodeFiles &files, std::string_view text);
void SetUserActivity(RunData &door, std::string_view text);
// Erases the activity file at the end of the run (multi-line only).
void DeleteActivityFile(const NodeFiles &files);
void DeleteActivityFile(RunData &door);

// Shows the messages other nodes left for this caller, then erases them and clears the screen
// again (multi-line only). Called at the end of every ClearScreen once the door runs; the
// colour codes treat the text as outside input (no programs, no display files, no macros).
class CodeInterpreter;
void ShowNodeMessages(DoorServices &door, CodeInterpreter &codes);

} // namespace zevano::doorrt
