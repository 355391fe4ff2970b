// A door for zevhost's tests: reads door32.sys in its directory, writes what it was given
// (arguments, environment, umask, open descriptors and the files they are) into probe.txt, greets
// the caller on the socket door32.sys names, tells the first byte it gets, and ends when the caller
// hangs up (exit 0) or types 'q' (exit 3).
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  std::ifstream drop("door32.sys");
  std::vector<std::string> lines;
  for (std::string l; std::getline(drop, l);) {
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
    lines.push_back(l);
  }
  drop.close();
  if (lines.size() != 11)
    return 10;
  const int fd = std::atoi(lines[1].c_str());
  std::string fds = "fds";
  std::string files; // what the descriptors besides the socket and the standard ones are
  for (int i = 0; i < 256; ++i) {
    if (::fcntl(i, F_GETFD) < 0)
      continue;
    fds += " " + std::to_string(i);
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(i);
    if (i > 2 && i != fd && ::readlink(link.c_str(), target, sizeof target - 1) > 0)
      files += "file " + std::string(target) + "\n";
  }
  std::ofstream report("probe.txt");
  for (int i = 1; i < argc; ++i)
    report << "arg " << argv[i] << "\n";
  const char *dropfile = std::getenv("ZEVANO_DROPFILE");
  report << "ZEVANO_DROPFILE " << (dropfile ? dropfile : "-") << "\n";
  report << "ZEVANO_LINE " << (std::getenv("ZEVANO_LINE") ? "set" : "unset") << "\n";
  const mode_t mask = ::umask(0);
  ::umask(mask);
  report << "umask 0" << ((mask >> 6) & 7) << ((mask >> 3) & 7) << (mask & 7) << "\n";
  report << fds << "\n" << files;
  int type = 0;
  socklen_t len = sizeof type;
  report << "socket " << (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 ? "yes" : "no")
         << "\n";
  report.close();

  const std::string hello = "probe: node " + lines[10] + " for " + lines[5] + "\r\n";
  if (::write(fd, hello.data(), hello.size()) < 0)
    return 11;
  bool first = true;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n <= 0)
      return 0;
    if (first) {
      char text[32];
      const int m =
          std::snprintf(text, sizeof text, "first: %d\r\n", static_cast<unsigned char>(c));
      if (::write(fd, text, static_cast<std::size_t>(m)) < 0)
        return 11;
      first = false;
    }
    if (c == 'q')
      return 3;
  }
}
