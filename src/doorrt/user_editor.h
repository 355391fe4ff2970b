#pragma once

namespace zevano::doorrt {

class CodeInterpreter;
class DoorServices;
class StatusLine;
class TimeWatch;

// The sysop's user editor (Alt-E): the caller's name, location, security, minutes left and
// flags, edited on the local screen only with keys of the local keyboard only, while the
// door clock stands, the colour codes are off and the status line is locked. Esc ends it and
// keeps the changes.
void UserEditor(DoorServices &door, CodeInterpreter &codes, TimeWatch &time, StatusLine &status);

} // namespace zevano::doorrt
