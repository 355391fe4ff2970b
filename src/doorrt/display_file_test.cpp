#include "doorrt/display_file.h"

#include <gtest/gtest.h>

#include "doorrt/testing/fake_door_services.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;

TEST(PageCounter, CountsLinesAndColumns) {
  PageCounter p(3);
  EXPECT_EQ(p.Take("ab\r\ncd"), 6u);
  EXPECT_FALSE(p.PageFull());
  EXPECT_EQ(p.Take("\r\nxy"), 2u); // the LF that reaches line 3 is the last byte written
  EXPECT_TRUE(p.PageFull());
  p.NextPage();
  EXPECT_FALSE(p.PageFull());
  // At column 80 a line is added and the byte itself is not counted.
  PageCounter wide(2);
  EXPECT_EQ(wide.Take(std::string(79, 'x')), 79u);
  EXPECT_EQ(wide.Take("y"), 1u);
  EXPECT_TRUE(wide.PageFull());
  // FF restarts the count at line 0; BS never goes below column 1; BEL counts nothing.
  PageCounter ff(2);
  EXPECT_EQ(ff.Take("\x0C\n\x08\x08\x07"), 5u);
  EXPECT_FALSE(ff.PageFull());
  EXPECT_EQ(ff.Take("\n"), 1u);
  EXPECT_TRUE(ff.PageFull());
}

struct Lookup {
  const char *name;
  bool ansi, avatar, rip;
  std::vector<std::string> files; // relative to the test directory
  std::string expected;           // relative; empty for none
};

class DisplayLookup : public ::testing::TestWithParam<Lookup> {};

TEST_P(DisplayLookup, ChoosesByTerminalAndDirectory) {
  FakeSession f;
  testing::TempDir dir;
  const std::string text = dir.MakeDir("LANG");
  f.door.program_dir = dir.MakeDir("PROG");
  const std::string bbs_text = dir.MakeDir("TXT");
  f.door.text_dir = text.substr(0, text.size() - 1); // the separator is added
  records::PutText<60>(f.door.bbs_config, rafiles::config_ra_offset::kTextPath,
                       records::ShortText<60>(bbs_text));
  f.door.ansi = GetParam().ansi;
  f.door.avatar = GetParam().avatar;
  f.door.exit_info[xi::kRipMode] = GetParam().rip ? 1 : 0;
  for (const std::string &file : GetParam().files)
    testing::WriteFileBytes(dir / file, file);
  const std::string found = f.session.display.FindFile("HILFE");
  if (GetParam().expected.empty())
    EXPECT_EQ(found, "");
  else
    EXPECT_EQ(found, dir / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayLookup,
    ::testing::Values(
        Lookup{"AnsWinsOverAsc",
               true,
               false,
               false,
               {"LANG/HILFE.ANS", "LANG/HILFE.ASC"},
               "LANG/HILFE.ANS"},
        Lookup{"AvatarFirst",
               true,
               true,
               false,
               {"LANG/HILFE.ANS", "LANG/HILFE.AVT"},
               "LANG/HILFE.AVT"},
        Lookup{"AvatarFallsBackToAnsi", true, true, false, {"LANG/HILFE.ANS"}, "LANG/HILFE.ANS"},
        Lookup{
            "NbuFirst", true, false, false, {"LANG/HILFE.NBU", "LANG/HILFE.ANS"}, "LANG/HILFE.NBU"},
        Lookup{"RipReplacesNbu",
               true,
               false,
               true,
               {"LANG/HILFE.NBU", "LANG/HILFE.RIP"},
               "LANG/HILFE.RIP"},
        Lookup{"FailedRipTriesAnsi",
               true,
               false,
               true,
               {"LANG/HILFE.NBU", "LANG/HILFE.ANS"},
               "LANG/HILFE.ANS"},
        Lookup{"PlainCallerGetsAsc",
               false,
               false,
               false,
               {"LANG/HILFE.ANS", "LANG/HILFE.ASC"},
               "LANG/HILFE.ASC"},
        Lookup{"PlainCallerWithoutAscGoesOn",
               false,
               false,
               false,
               {"LANG/HILFE.NBU", "PROG/HILFE.ASC"},
               "PROG/HILFE.ASC"},
        Lookup{"LanguageBeforeProgram",
               true,
               false,
               false,
               {"PROG/HILFE.ANS", "LANG/HILFE.ASC"},
               "LANG/HILFE.ASC"},
        Lookup{"ProgramBeforeTextPath",
               true,
               false,
               false,
               {"TXT/HILFE.ANS", "PROG/HILFE.ANS"},
               "PROG/HILFE.ANS"},
        Lookup{"TextPathLast", true, false, false, {"TXT/HILFE.ASC"}, "TXT/HILFE.ASC"},
        Lookup{"LowerCaseNames", true, false, false, {"LANG/hilfe.ans"}, "LANG/HILFE.ANS"},
        Lookup{"None", true, false, false, {"LANG/OTHER.ANS"}, ""}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(ShowFile, NameWithDotOpensExactly) {
  FakeSession f;
  testing::TempDir dir;
  testing::WriteFileBytes(dir / "X.TXT", "exact");
  EXPECT_EQ(f.session.display.ShowFile(dir / "X.TXT", {}, 0), 0);
  EXPECT_EQ(f.door.TakeOut(), "exact");
  EXPECT_EQ(f.session.display.ShowFile(dir / "Y.TXT", {}, 0), DisplayFiles::kNotFound);
  EXPECT_EQ(f.door.TakeOut(), "");
  EXPECT_FALSE(f.session.display.Running());
}

class ShowFileTest : public ::testing::Test {
protected:
  FakeSession f;
  testing::TempDir dir;
  void SetUp() override { f.door.program_dir = dir.path(); }
  void File(const std::string &base, const std::string &text) {
    testing::WriteFileBytes(dir / (base + ".ANS"), text);
  }
};

TEST_F(ShowFileTest, HotKeyStopsOutputAndIsTheResult) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  File("HILFE", text);
  // "x" is dropped, "q" stops the output; the keys typed after it are flushed at the end.
  f.door.AddKeys("x", true, 20);
  f.door.AddKeys("qab", true, 60);
  const std::uint8_t result = f.session.display.ShowFile("HILFE", "QqSs", 0);
  EXPECT_EQ(result, 'q');
  const std::string out = f.door.TakeOut();
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(out, text.substr(0, out.size()));
  EXPECT_TRUE(f.door.keys.empty());
  EXPECT_GE(f.door.purges, 1);
  EXPECT_EQ(f.session.display.HotKeys(), "");
  EXPECT_FALSE(f.session.display.Running());
}

TEST_F(ShowFileTest, WithoutHotKeysKeysAreNotTouched) {
  File("HILFE", "abc");
  f.door.AddKeys("q");
  EXPECT_EQ(f.session.display.ShowFile("HILFE", {}, 0), 0);
  EXPECT_EQ(f.door.TakeOut(), "abc");
}

TEST_F(ShowFileTest, PagingWithEnterAndNonStop) {
  records::PutWord(f.door.exit_info, xi::kScreenLength, 3);
  f.door.attr = 0x1E;
  File("LIST", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
  f.door.AddKeys("x\r=");
  EXPECT_EQ(f.session.display.ShowFile("LIST", {}, 1), 0);
  const std::string prompt = "[A7]Continue? [Yes/no/=]";
  std::string erase = "[A30]";
  for (int i = 0; i < 20; ++i)
    erase += "\b \b";
  EXPECT_EQ(f.door.TakeOut(),
            "1\r\n2\r\n" + prompt + erase + "3\r\n4\r\n" + prompt + erase + "5\r\n6\r\n7\r\n8\r\n");
}

TEST_F(ShowFileTest, PagePromptLedByAColourCode) {
  // The keys are the first three characters of the prompt's text, after its colour code.
  records::PutWord(f.door.exit_info, xi::kScreenLength, 2);
  f.door.attr = 0x1E;
  f.door.prompts[68] = "`f14:JN= Weiter? [Ja/nein/=]";
  File("LIST", "1\r\n2");
  f.door.AddKeys("xj");
  EXPECT_EQ(f.session.display.ShowFile("LIST", {}, 1), 0);
  std::string erase = "[A30]";
  for (int i = 0; i < 19; ++i)
    erase += "\b \b";
  EXPECT_EQ(f.door.TakeOut(), "1\r\n[A7][F14]Weiter? [Ja/nein/=]" + erase + "2");
}

TEST_F(ShowFileTest, PagePromptNoStops) {
  records::PutWord(f.door.exit_info, xi::kScreenLength, 2);
  File("LIST", "1\r\n2\r\n3\r\n");
  f.door.AddKeys("n");
  EXPECT_EQ(f.session.display.ShowFile("LIST", {}, 1), DisplayFiles::kAnsweredNo);
  EXPECT_EQ(f.door.TakeOut(), "1\r\n[A7]Continue? [Yes/no/=]");
  EXPECT_FALSE(f.session.display.Running());
}

TEST_F(ShowFileTest, HotKeyWhileThePromptIsWrittenStopsAtOnce) {
  records::PutWord(f.door.exit_info, xi::kScreenLength, 2);
  File("LIST", "1\r\n2\r\n3\r\n");
  f.door.AddKeys("q", true, 6);
  EXPECT_EQ(f.session.display.ShowFile("LIST", "QqSs", 1), 'q');
  const std::string out = f.door.TakeOut();
  EXPECT_EQ(out.substr(0, 3), "1\r\n");
  EXPECT_EQ(out.find('2'), std::string::npos);
}

TEST_F(ShowFileTest, UnfinishedCodesEndWithTheFile) {
  File("CUT", "a\x0B!");
  File("CODE", "b`f1");
  f.door.Write("`f");
  EXPECT_EQ(f.session.display.ShowFile("CUT", {}, 0), 0);
  EXPECT_EQ(f.session.display.ShowFile("CODE", {}, 0), 0);
  f.door.Write("14:text after the files");
  EXPECT_EQ(f.door.TakeOut(), "ab[F14]text after the files");
}

TEST_F(ShowFileTest, ShortScreenDoesNotPage) {
  records::PutWord(f.door.exit_info, xi::kScreenLength, 1);
  File("LIST", "1\r\n2\r\n3\r\n");
  EXPECT_EQ(f.session.display.ShowFile("LIST", {}, 1), 0);
  EXPECT_EQ(f.door.TakeOut(), "1\r\n2\r\n3\r\n");
}

TEST_F(ShowFileTest, NestedFileAndSelfReference) {
  File("OUTER", "<\x0B!INNER|>");
  File("INNER", "in");
  EXPECT_EQ(f.session.display.ShowFile("OUTER", "Qq", 0), 0);
  EXPECT_EQ(f.door.TakeOut(), "<in>");
  // A file that shows itself ends after a bounded depth.
  File("SELF", "s\x0B!SELF|.");
  EXPECT_EQ(f.session.display.ShowFile("SELF", {}, 0), 0);
  EXPECT_EQ(f.door.TakeOut(), std::string(DisplayFiles::kNestingMax, 's') +
                                  std::string(DisplayFiles::kNestingMax, '.'));
  EXPECT_FALSE(f.session.display.Running());
}

TEST_F(ShowFileTest, FileFromCodeOutsideDisplayIsPagedWithHotKeysS) {
  records::PutWord(f.door.exit_info, xi::kScreenLength, 2);
  File("PAGED", "1\r\n2");
  // Keys typed while the file is sent are dropped by the hot-key watch: this one comes later.
  f.door.AddKeys("\r", true, 200);
  f.door.Write("\x0B!PAGED|");
  EXPECT_EQ(f.door.TakeOut().substr(0, 20), "1\r\n[A7]Continue? [Ye");
}

} // namespace
} // namespace zevano::doorrt::test
