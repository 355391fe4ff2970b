#include "doorrt/dropfile/text_drop_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/fake_clock.h"
#include "testing/host_drop_files.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::dropfile {
namespace {

std::string Join(const std::vector<std::string> &lines, std::string_view end = "\r\n") {
  std::string text;
  for (const auto &l : lines)
    text += l + std::string(end);
  return text;
}

std::vector<std::string> Door32(int comm = 2) {
  return {std::to_string(comm),
          "7",
          "115200",
          "Mystic 1.12",
          "3",
          "Erika Muster",
          "Eri",
          "20",
          "45",
          "1",
          "2"};
}

std::vector<std::string> DoorSys(std::size_t lines = 52) {
  std::vector<std::string> l(lines, "0");
  l[0] = "COM1:";
  l[1] = "38400";
  l[3] = "5";
  l[9] = "Max Muster ";
  l[10] = "Koeln";
  l[11] = "0221-555";
  l[12] = "0228-777";
  l[14] = "30";
  l[18] = "12";
  l[19] = "GR";
  l[20] = "23";
  if (lines >= 36)
    l[35] = "Maxi";
  return l;
}

std::vector<std::string> DorInfo() {
  return {"Die Box", "Hans", "Sysop", "COM0", "0 BAUD,N,8,1", "0", "Otto", "Normal", "Bonn",
          "2",       "10",   "5",     "-1"};
}

std::vector<std::string> With(std::vector<std::string> l, std::size_t line, std::string text) {
  l[line - 1] = std::move(text);
  return l;
}

// Good files: the fields the door uses, from each format.
TEST(TextDropFile, ReadsTheFieldsOfEachFormat) {
  struct Case {
    const char *what;
    DropFileKind kind;
    std::string bytes;
    bool use_alias;
    std::string name, line_name, voice, data;
    std::uint16_t security, minutes, screen;
    bool ansi, avatar;
    std::uint32_t baud;
    std::uint8_t port, node;
  };
  const Case cases[] = {
      {"door32 telnet", DropFileKind::kDoor32, Join(Door32()), false, "Erika Muster", "telnet:7",
       "", "", 20, 45, 0, true, false, 115200, 0, 2},
      {"door32 alias, LF", DropFileKind::kDoor32, Join(Door32(1), "\n"), true, "Eri", "fd:7", "",
       "", 20, 45, 0, true, false, 115200, 0, 2},
      {"door32 local avatar", DropFileKind::kDoor32, Join(With(Door32(0), 10, "2")), false,
       "Erika Muster", "", "", "", 20, 45, 0, true, true, 0, 0, 2},
      {"door.sys 52", DropFileKind::kDoorSys, Join(DoorSys()), false, "Max Muster", "", "0221-555",
       "0228-777", 30, 12, 23, true, false, 38400, 1, 5},
      {"door.sys 52 alias", DropFileKind::kDoorSys, Join(DoorSys()), true, "Maxi", "", "0221-555",
       "0228-777", 30, 12, 23, true, false, 38400, 1, 5},
      {"door.sys 31 ascii", DropFileKind::kDoorSys, Join(With(DoorSys(31), 20, "NG")), true,
       "Max Muster", "", "0221-555", "0228-777", 30, 12, 23, false, false, 38400, 1, 5},
      // Graphics 2 read alone is ANSI colour, as the hosts that write the file mean it.
      {"dorinfo local", DropFileKind::kDorInfo, Join(DorInfo()), false, "Otto Normal", "", "", "",
       10, 5, 0, true, false, 0, 0, 0},
      {"dorinfo remote", DropFileKind::kDorInfo,
       Join(With(With(DorInfo(), 4, "COM2"), 5, "19200 BAUD,N,8,1")), false, "Otto Normal", "", "",
       "", 10, 5, 0, true, false, 19200, 2, 0},
      // A rate beyond 32 bits must not wrap to 0, a local login.
      {"dorinfo absurd rate", DropFileKind::kDorInfo,
       Join(With(With(DorInfo(), 4, "COM1"), 5, "4294967296 BAUD,N,8,1")), false, "Otto Normal", "",
       "", "", 10, 5, 0, true, false, 38400, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TextDropResult r = ParseTextDropFile(c.kind, c.bytes, "X", c.use_alias);
    ASSERT_TRUE(r.fields.has_value()) << r.error;
    const TextDropFields &f = *r.fields;
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.line_name, c.line_name);
    EXPECT_EQ(f.voice_phone, c.voice);
    EXPECT_EQ(f.data_phone, c.data);
    EXPECT_EQ(f.security, c.security);
    EXPECT_EQ(f.minutes_left, c.minutes);
    EXPECT_EQ(f.screen_length, c.screen);
    EXPECT_EQ(f.ansi, c.ansi);
    EXPECT_EQ(f.avatar, c.avatar);
    EXPECT_EQ(f.baud, c.baud);
    EXPECT_EQ(f.com_port, c.port);
    if (c.kind != DropFileKind::kDorInfo) {
      EXPECT_EQ(f.node, std::optional<std::uint8_t>(c.node));
    }
  }
}

// Bad files: the message names the file and the line.
TEST(TextDropFile, BadFilesAreNamedWithTheirLine) {
  const std::string long_line(300, 'x');
  struct Case {
    DropFileKind kind;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {DropFileKind::kDoor32, Join({"2", "7", "0"}), "F line 4: missing (the file has 3 lines, 11"},
      {DropFileKind::kDoor32, Join(With(Door32(), 2, "sieben")),
       "F line 2: comm handle is not a number"},
      {DropFileKind::kDoor32, Join(With(Door32(), 1, "5")),
       "F line 1: comm type 5 is outside 0..2"},
      {DropFileKind::kDoor32, Join(With(Door32(), 6, " ")), "F line 6: no caller's real name"},
      {DropFileKind::kDoor32, Join(With(Door32(), 6, long_line)), "F line 6: longer than 255"},
      {DropFileKind::kDoor32, Join(With(Door32(), 6, std::string(36, 'n'))),
       "F line 6: caller's real name is longer than 35"},
      {DropFileKind::kDoor32, Join(With(Door32(), 9, "-3")), "F line 9: time left -3 is outside"},
      {DropFileKind::kDoor32, Join(With(Door32(), 7, "a\x1b[2Jb")), "F line 7: holds a control"},
      {DropFileKind::kDoorSys, Join(DoorSys(30)), "F line 31: missing (the file has 30 lines"},
      {DropFileKind::kDoorSys, Join(With(DoorSys(), 1, "LPT1:")), "F line 1: comm port is not"},
      {DropFileKind::kDoorSys, Join(With(DoorSys(), 15, "viel")),
       "F line 15: security level is not"},
      {DropFileKind::kDoorSys, Join(With(DoorSys(), 20, "XX")), "F line 20: graphics mode"},
      {DropFileKind::kDoorSys, Join(With(DoorSys(), 4, "300")), "F line 4: node number 300"},
      {DropFileKind::kDorInfo, Join({"Box", "A", "B", "COM1"}), "F line 5: missing"},
      {DropFileKind::kDorInfo, Join(With(DorInfo(), 12, "")), "F line 12: minutes left is not"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    const TextDropResult r = ParseTextDropFile(c.kind, c.bytes, "F", false);
    EXPECT_FALSE(r.fields.has_value());
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
}

// The search order in the directory, any letter case, and ZEVANO_DROPFILE naming a file or a
// directory.
TEST(TextDropFile, FindsTheDropFileInItsOrder) {
  testing::TempDir dir;
  const std::string d = dir.path() + "/";
  EXPECT_FALSE(FindTextDropFile(d, std::nullopt).kind.has_value());
  testing::WriteFileBytes(d + "dorinfo1.def", Join(DorInfo()));
  EXPECT_EQ(FindTextDropFile(d, std::nullopt).kind, DropFileKind::kDorInfo);
  // Beside an EXITINFO.BBS it is RemoteAccess's, not a drop file of its own.
  testing::WriteFileBytes(d + "EXITINFO.BBS", "x");
  EXPECT_FALSE(FindTextDropFile(d, std::nullopt).kind.has_value());
  std::filesystem::remove(d + "EXITINFO.BBS");
  testing::WriteFileBytes(d + "Door.Sys", Join(DoorSys()));
  EXPECT_EQ(FindTextDropFile(d, std::nullopt).kind, DropFileKind::kDoorSys);
  testing::WriteFileBytes(d + "door32.sys", Join(Door32()));
  EXPECT_EQ(FindTextDropFile(d, std::nullopt).kind, DropFileKind::kDoor32);

  const std::string other = dir.MakeDir("node2");
  EXPECT_EQ(FindTextDropFile(d, other).error,
            "ZEVANO_DROPFILE=" + other + ": no DOOR32.SYS, DOOR.SYS or DORINFO1.DEF there");
  const DropFileSearch named = FindTextDropFile(other, d + "Door.Sys");
  EXPECT_EQ(named.kind, DropFileKind::kDoorSys);
  EXPECT_EQ(named.path, d + "Door.Sys");
  EXPECT_EQ(FindTextDropFile(d, d + "missing.sys").error,
            "ZEVANO_DROPFILE=" + d + "missing.sys: no such file or directory");
  testing::WriteFileBytes(d + "caller.txt", "x");
  EXPECT_NE(FindTextDropFile(d, d + "caller.txt").error.find("not a drop file the door reads"),
            std::string::npos);
}

// The files as the Linux hosts write them. ENiGMA½ hands a native door no socket: its
// DOOR32.SYS says handle -1 and the caller is on the pty of standard input and output.
TEST(TextDropFile, ReadsTheFilesOfTheLinuxHosts) {
  using platform::DescriptorKind;
  testing::HostCaller caller;
  caller.node = 2;
  ReadOptions on_pty;
  on_pty.line.probe = [](int fd) {
    return fd <= 2 ? DescriptorKind::kTerminal : DescriptorKind::kClosed;
  };
  ReadOptions avatar = on_pty;
  avatar.dorinfo_avatar = true;
  ReadOptions socket7 = on_pty;
  socket7.line.probe = [](int fd) {
    return fd == 7 ? DescriptorKind::kSocket : DescriptorKind::kPipe;
  };
  struct Case {
    const char *what;
    DropFileKind kind;
    std::string bytes;
    const ReadOptions &options;
    std::string name, line_name, data_phone;
    bool ansi, avatar;
    std::optional<std::uint8_t> node;
  };
  const Case cases[] = {
      {"ENiGMA DOOR32.SYS", DropFileKind::kDoor32, testing::EnigmaDoor32(caller), on_pty,
       "Test Caller", "stdio", "", true, false, 2},
      {"ENiGMA DOOR.SYS", DropFileKind::kDoorSys, testing::EnigmaDoorSys(caller), on_pty,
       "Test Caller", "", "123-456-7890", true, false, 2},
      // The login name twice is the name once; graphics 2 ANSI unless the board says AVATAR.
      {"ENiGMA DORINFO", DropFileKind::kDorInfo, testing::EnigmaDorInfo(caller), on_pty, "tester",
       "", "", true, false, std::nullopt},
      {"ENiGMA DORINFO, DORINFOAVATAR", DropFileKind::kDorInfo, testing::EnigmaDorInfo(caller),
       avatar, "tester", "", "", true, true, std::nullopt},
      {"Mystic/Synchronet socket", DropFileKind::kDoor32, testing::SocketDoor32(caller, 7), socket7,
       "Test Caller", "telnet:7", "", true, false, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const TextDropResult r = ParseTextDropFile(c.kind, c.bytes, "F", c.options);
    ASSERT_TRUE(r.fields.has_value()) << r.error;
    EXPECT_EQ(r.fields->name, c.name);
    EXPECT_EQ(r.fields->line_name, c.line_name);
    EXPECT_EQ(r.fields->data_phone, c.data_phone);
    EXPECT_EQ(r.fields->ansi, c.ansi);
    EXPECT_EQ(r.fields->avatar, c.avatar);
    if (c.kind != DropFileKind::kDorInfo) {
      EXPECT_EQ(r.fields->node, c.node);
    }
  }
  // DORINFO<x>.DEF names the node the file has no line for.
  testing::TempDir dir;
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 5));
  for (const int node : {2, 10, 12}) {
    const std::string path = dir.path() + "/" + testing::EnigmaDorInfoName(node);
    testing::WriteFileBytes(path, testing::EnigmaDorInfo(caller));
    TextDropFile reader(DropFileKind::kDorInfo, path, false, clock);
    DropFileSession session;
    ASSERT_FALSE(reader.ReadCaller(session).has_value());
    reader.ReadSession(session);
    EXPECT_EQ(session.node_number, std::optional<std::uint8_t>(node)) << path;
  }
}

// DOOR32.SYS comm type 1 or 2: the handle when it is a socket or terminal; any other gives way
// to standard input and output when they are one (and says so); else the file and line are
// named. ZEVANO_LINE set: the handle is not judged at all.
TEST(TextDropFile, Door32HandleIsTheLineOnlyWhenItIsOne) {
  using platform::DescriptorKind;
  struct Case {
    const char *handle;
    int comm;
    DescriptorKind handle_kind; // of descriptor 5, when named
    DescriptorKind std_kind;    // of descriptors 0 and 1
    bool given;
    std::string line_name;
    std::string error; // start of the message; empty: read
    std::string note;  // part of the log line
  };
  const Case cases[] = {
      {"5", 2, DescriptorKind::kSocket, DescriptorKind::kPipe, false, "telnet:5", "", ""},
      {"5", 1, DescriptorKind::kTerminal, DescriptorKind::kPipe, false, "fd:5", "", ""},
      {"-1", 2, DescriptorKind::kSocket, DescriptorKind::kTerminal, false, "stdio", "",
       "F line 2: comm handle -1 names no descriptor; the caller's line is standard input"},
      {"5", 2, DescriptorKind::kClosed, DescriptorKind::kSocket, false, "stdio", "",
       "comm handle 5 is not open"},
      {"5", 1, DescriptorKind::kRegularFile, DescriptorKind::kTerminal, false, "stdio", "",
       "comm handle 5 is a file"},
      {"5", 2, DescriptorKind::kPipe, DescriptorKind::kPipe, false, "",
       "F line 2: comm handle 5 is a pipe, and standard input and output are no socket", ""},
      {"-1", 2, DescriptorKind::kSocket, DescriptorKind::kRegularFile, false, "",
       "F line 2: comm handle -1 names no descriptor, and standard", ""},
      {"70000", 2, DescriptorKind::kSocket, DescriptorKind::kClosed, false, "",
       "F line 2: comm handle 70000 names no descriptor", ""},
      {"sieben", 2, DescriptorKind::kSocket, DescriptorKind::kTerminal, false, "",
       "F line 2: comm handle is not a number: \"sieben\"", ""},
      // A std stream named as the handle counts as what it is.
      {"0", 2, DescriptorKind::kSocket, DescriptorKind::kPipe, false, "",
       "F line 2: comm handle 0 is a pipe", ""},
      {"-1", 2, DescriptorKind::kClosed, DescriptorKind::kClosed, true, "", "", ""},
      {"sieben", 2, DescriptorKind::kClosed, DescriptorKind::kClosed, true, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.handle) + (c.given ? " ZEVANO_LINE" : ""));
    ReadOptions o;
    o.line.given = c.given;
    o.line.probe = [&c](int fd) {
      return fd <= 2 ? c.std_kind : fd == 5 ? c.handle_kind : DescriptorKind::kClosed;
    };
    const TextDropResult r =
        ParseTextDropFile(DropFileKind::kDoor32, Join(With(Door32(c.comm), 2, c.handle)), "F", o);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.fields.has_value());
      EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
      continue;
    }
    ASSERT_TRUE(r.fields.has_value()) << r.error;
    EXPECT_EQ(r.fields->line_name, c.line_name);
    EXPECT_NE(r.fields->baud, 0u);
    if (c.note.empty()) {
      EXPECT_EQ(r.fields->line_note, "");
    } else {
      EXPECT_NE(r.fields->line_note.find(c.note), std::string::npos) << r.fields->line_note;
    }
  }
}

// A message quotes a few characters of the field, never a whole line of whatever file lies
// behind the name.
TEST(TextDropFile, MessagesQuoteAFewCharactersOnly) {
  const std::string shadow = "root:$6$abcdefghijklmnopqrstuvwxyz:20228:0:99999:7:::";
  const TextDropResult r =
      ParseTextDropFile(DropFileKind::kDoor32, Join(With(Door32(), 1, shadow)), "F", false);
  ASSERT_FALSE(r.fields.has_value());
  EXPECT_EQ(r.error, "F line 1: comm type is not a number: \"root:$6$abcdefghijkl...\"");
}

// A FIFO, a device or a directory under a drop file's name is refused as what it is, at once.
TEST(TextDropFile, NoRegularFileIsRefusedWithoutBlocking) {
  testing::TempDir dir;
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 5));
  const std::string d = dir.path() + "/";
  ASSERT_EQ(::mkfifo((d + "fifo").c_str(), 0600), 0);
  EXPECT_EQ(FindTextDropFile(d, d + "fifo").error,
            "ZEVANO_DROPFILE=" + d + "fifo: a FIFO, not a drop file");
  EXPECT_EQ(FindTextDropFile(d, std::string("/dev/zero")).error,
            "ZEVANO_DROPFILE=/dev/zero: a device, not a drop file");
  // In the node directory: the name is taken, not skipped for the next format.
  ASSERT_EQ(::mkfifo((d + "DOOR32.SYS").c_str(), 0600), 0);
  testing::WriteFileBytes(d + "DOOR.SYS", Join(DoorSys()));
  EXPECT_EQ(FindTextDropFile(d, std::nullopt).error, d + "DOOR32.SYS: a FIFO, not a drop file");
  std::filesystem::remove(d + "DOOR32.SYS");
  std::filesystem::create_directory(d + "DOOR32.SYS");
  EXPECT_EQ(FindTextDropFile(d, std::nullopt).error,
            d + "DOOR32.SYS: a directory, not a drop file");

  // Swapped in after the search: the reader does not wait for a writer either.
  TextDropFile reader(DropFileKind::kDoor32, d + "fifo", false, clock);
  DropFileSession session;
  const auto failure = reader.ReadCaller(session);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "\xFE " + d + "fifo: a FIFO, not a drop file");
}

// The reader fills the caller's record once, with the door's start as the login; nothing is
// written back into the drop file.
TEST(TextDropFile, FillsTheCallerOnceAndWritesNothingBack) {
  testing::TempDir dir;
  testing::FakeClock clock(testing::At(2026, 3, 4, 10, 0, 5));
  const std::string path = dir.path() + "/DOOR.SYS";
  const std::string bytes = Join(DoorSys());
  testing::WriteFileBytes(path, bytes);
  TextDropFile reader(DropFileKind::kDoorSys, path, false, clock);
  EXPECT_EQ(reader.RecordPath(), "");
  DropFileSession session;
  ASSERT_FALSE(reader.ReadCaller(session).has_value());
  reader.ReadSession(session);
  const ExitInfo &x = session.exit_info;
  EXPECT_EQ(x.UserName(), "Max Muster");
  EXPECT_EQ(x.LoginTime(), "10:00");
  EXPECT_EQ(x.LoginDate(), "03-04-26");
  EXPECT_EQ(x.DataPhone(), "0228-777");
  EXPECT_EQ(x.Security(), 30);
  EXPECT_NE(x.BaudRate(), 0);
  EXPECT_EQ(session.kind, DropFileKind::kDoorSys);
  EXPECT_EQ(session.com_port, 1);
  EXPECT_EQ(session.node_number, std::optional<std::uint8_t>(5));

  session.exit_info.SetDataPhone("0221-1");
  clock.Advance(60 * 1000);
  ASSERT_FALSE(reader.ReadCaller(session).has_value());
  EXPECT_EQ(session.exit_info.DataPhone(), "0221-1");
  EXPECT_EQ(session.exit_info.LoginTime(), "10:00");
  ASSERT_TRUE(reader.WriteBack(session, 10, 2));
  EXPECT_EQ(testing::ReadFileBytes(path), bytes);

  testing::WriteFileBytes(path, std::string(20000, '1'));
  TextDropFile big(DropFileKind::kDoorSys, path, false, clock);
  const auto failure = big.ReadCaller(session);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->message.find("not a drop file"), std::string::npos);
}

} // namespace
} // namespace zevano::doorrt::dropfile
