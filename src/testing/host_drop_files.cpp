/*
 * Builds the text of door drop files from one HostCaller and returns it as a string, without
 * touching a disk. Each public builder lists the lines in file order and hands them to one joining
 * helper, so a value's place in the list is its line number in the file. Caller values sit between
 * fixed placeholder values, and nothing is kept from one call to the next.
 */
#include "testing/host_drop_files.h"

#include <initializer_list>

namespace zevano::testing {
namespace {

// Every line gets its CR LF, the last one too, so a list of n items always yields n terminated
// lines.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string &l : lines)
    text += l + "\r\n";
  return text;
}

std::string Num(int v) { return std::to_string(v); }

// The text up to its first blank: ENiGMA½ writes that part of a name as first and last name.
std::string FirstWord(const std::string &s) { return s.substr(0, s.find(' ')); }

} // namespace

std::string EnigmaDoor32(const HostCaller &c) {
  return Lines({"2", "-1", "115200", c.board, Num(c.user_id), c.real_name, c.user_name,
                Num(c.security), "546", "1", Num(c.node)});
}

// DOOR.SYS has no keys, a reader finds a value by counting lines, so an entry added or dropped
// here shifts all that follow. The 15360 and the 256 after it belong together: 256 * 60 = 15360.
std::string EnigmaDoorSys(const HostCaller &c) {
  return Lines({"COM1:",
                "57600",
                "8",
                Num(c.node),
                "57600",
                "Y",
                "Y",
                "Y",
                "Y",
                c.real_name,
                c.location,
                "123-456-7890",
                "123-456-7890",
                "NOPE",
                Num(c.security),
                "12",
                "03/04/26",
                "15360",
                "256",
                "GR",
                Num(c.rows),
                "N",
                "1,2,3,4,5,6,7",
                "1",
                "01/01/99",
                Num(c.user_id),
                "Z",
                "0",
                "0",
                "0",
                "999999",
                "01/01/70",
                "X:\\MAIN\\",
                "X:\\GEN\\",
                c.sysop,
                c.user_name,
                "00:05",
                "Y",
                "Y",
                "Y",
                "7",
                "256",
                "07/07/90",
                "10:03",
                "10:03",
                "9999",
                "0",
                "0",
                "0",
                "None",
                "0",
                "0"});
}

std::string EnigmaDorInfo(const HostCaller &c) {
  // A name without a blank is kept whole: find gives npos, and substr then runs to the end.
  const std::string op = FirstWord(c.sysop);
  const std::string user = FirstWord(c.user_name);
  return Lines({c.board, op, op, "COM1", "57600", "0", user, user, c.location, "2", Num(c.security),
                "546", "-1"});
}

std::string EnigmaDorInfoName(int node) {
  std::string x;
  // The node always takes one character: 9 gives "9", 10 gives "0", 11 gives 'a' + 0, 12 gives
  // "b", and the letters last until node 36 with "z".
  if (node == 10)
    x = "0";
  else if (node < 10)
    x = Num(node);
  else
    x = std::string(1, static_cast<char>('a' + (node - 11)));
  return "DORINFO" + x + ".DEF";
}

std::string SocketDoor32(const HostCaller &c, int handle, int minutes_left) {
  return Lines({"2", Num(handle), "38400", c.board, Num(c.user_id), c.real_name, c.user_name,
                Num(c.security), Num(minutes_left), "1", Num(c.node)});
}

} // namespace zevano::testing
