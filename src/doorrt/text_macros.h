#pragma once
#include <string>

namespace zevano::doorrt {

class RunData;

// The text a RemoteAccess ^K or ^F macro stands for, from the drop files and the BBS's files.
// Looking a text up has no side effects; the ^K codes that act ("[", "]", "!", "X", "\") and
// unknown selectors give an empty text. Selectors are the exact characters of the tables: a
// lower-case letter selects nothing.
[[nodiscard]] std::string KMacroText(RunData &door, char selector);
[[nodiscard]] std::string FMacroText(RunData &door, char selector);

} // namespace zevano::doorrt
