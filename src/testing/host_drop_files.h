#pragma once
// The drop files of Linux BBS packages, byte for byte as each package writes them, for tests.
// ENiGMA½ 0.5.0-beta (core/dropfile.js): DOOR32.SYS with comm type 2 and handle -1 (it hands
// no socket to a native door; io "stdio" gives it a pty), DOOR.SYS with the placeholder phone
// 123-456-7890 on lines 12 and 13, DORINFO<node>.DEF with graphics 2 and the login name as
// first and last name. Mystic and Synchronet: DOOR32.SYS with the telnet socket's handle.
#include <string>

namespace zevano::testing {

struct HostCaller {
  std::string board = "Test Board";
  std::string real_name = "Test Caller";
  std::string user_name = "tester";
  std::string sysop = "sysop";
  std::string location = "Koeln";
  int user_id = 2;
  int node = 1;
  int security = 30; // ENiGMA½: 100 sysops, 30 users
  int rows = 24;
};

[[nodiscard]] std::string EnigmaDoor32(const HostCaller &c);
[[nodiscard]] std::string EnigmaDoorSys(const HostCaller &c);
[[nodiscard]] std::string EnigmaDorInfo(const HostCaller &c);
// ENiGMA½'s name of the DORINFO file of a node: DORINFO1.DEF .. DORINFO9.DEF, DORINFO0.DEF for
// node 10, then DORINFOa.DEF.
[[nodiscard]] std::string EnigmaDorInfoName(int node);
// DOOR32.SYS of a package that passes the caller's telnet socket (Mystic, Synchronet).
[[nodiscard]] std::string SocketDoor32(const HostCaller &c, int handle, int minutes_left = 60);

} // namespace zevano::testing
