#include "doorrt/colour_codes.h"

#include <gtest/gtest.h>

#include "doorrt/testing/fake_door_services.h"
#include "doorrt/text_macros.h"
#include "testing/temp_dir.h"

namespace zevano::doorrt::test {
namespace {

namespace xi = exit_info_offset;

struct CodeCase {
  const char *name;
  std::vector<std::string> writes;
  std::string shown;
};

class BacktickCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(BacktickCodes, ShowAndAct) {
  FakeSession f;
  f.door.column = 10;
  f.door.row = 5;
  for (const std::string &w : GetParam().writes)
    f.door.Write(w);
  EXPECT_EQ(f.door.TakeOut(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BacktickCodes,
    ::testing::Values(
        CodeCase{"Foreground", {"a`f11:b"}, "a[F11]b"},
        CodeCase{"UpperCaseLetter", {"`F14:"}, "[F14]"}, CodeCase{"Background", {"`b0:"}, "[B0]"},
        CodeCase{"WholeAttribute", {"`a112:"}, "[A112]"},
        CodeCase{"LowByteOfNumber", {"`f300:"}, "[F44]"},
        CodeCase{"MissingNumberIsZero", {"`f:"}, "[F0]"},
        CodeCase{"UnreadableNumberIsZero", {"`f1-2:"}, "[F0]"},
        CodeCase{"Intensity", {"`h:`l:"}, "[H][L]"},
        CodeCase{"ClearToEndAndScreen", {"`e:`s:"}, "[EOL][CLS]"},
        CodeCase{"Column", {"`x5:"}, "[G5,5]"}, CodeCase{"ColumnRelative", {"`x-1:"}, "[G9,5]"},
        CodeCase{"ColumnRelativeAtLeastOne", {"`x-20:"}, "[G1,5]"},
        CodeCase{"RowRelative", {"`y+2:"}, "[G10,7]"}, CodeCase{"Goto", {"`g1,1:"}, "[G1,1]"},
        CodeCase{"GotoRelative", {"`g+2,-1:"}, "[G12,4]"},
        CodeCase{"GotoWithoutCommaDoesNothing", {"`g5:x"}, "x"},
        CodeCase{"Repeat", {"`d196,3:"}, "[R196,3]"},
        CodeCase{"RepeatWithoutCommaDoesNothing", {"`d196:x"}, "x"},
        CodeCase{"CentringElsewhereDoesNothing", {"ab`c:cd"}, "abcd"},
        CodeCase{"TwoBackticksShowOne", {"a``b"}, "a`b"},
        CodeCase{"BacktickAndBlank", {"` x"}, "` x"}, CodeCase{"UnknownLetter", {"`q:"}, "`q:"},
        CodeCase{"CodeThenForeignLetter", {"`f1x"}, "`f1x"},
        CodeCase{"SecondBacktickStartsNoCode", {"`f1`f2:"}, "`f1`f2:"},
        CodeCase{"DigitAfterBacktick", {"`12:"}, "`12:"},
        CodeCase{"SplitAcrossWrites", {"x`f1", "1:y"}, "x[F11]y"},
        CodeCase{"SplitAfterBacktick", {"`", "f11:"}, "[F11]"},
        CodeCase{"OverlongCodeKeepsTenCharacters", {"`f1234567890123:"}, "[F78]"},
        CodeCase{"OverlongMalformedShownAsCollected", {"`f123456789012x"}, "`f12345678x"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(BacktickCodesCallers, WholeAttributeOnlyForAnsiOrAvatar) {
  FakeSession f;
  f.door.ansi = false;
  f.door.Write("`a112:x");
  EXPECT_EQ(f.door.TakeOut(), "x");
  f.door.avatar = true;
  f.door.Write("`a31:");
  EXPECT_EQ(f.door.TakeOut(), "[A31]");
}

TEST(BacktickCodesCallers, DisabledCodesAreText) {
  FakeSession f;
  f.session.codes.SetBacktickCodes(false);
  f.door.Write("`f11:");
  EXPECT_EQ(f.door.TakeOut(), "`f11:");
}

TEST(Centring, MovesToCentreOfShownText) {
  FakeSession f;
  f.door.row = 3;
  f.door.Write("`c:Hello");
  EXPECT_EQ(f.door.TakeOut(), "[G39,3]Hello");
  // Codes do not count, macros count as their text, the line ends at LF and then at CR.
  records::PutText<35>(f.door.exit_info, xi::kUserName, records::ShortText<35>("Anna"));
  f.door.Write("`C:`f14:\x06"
               "A-``x\r\nmore");
  EXPECT_EQ(f.door.TakeOut(), "[G38,3][F14]Anna-`x\r\nmore");
  f.door.row = 3;
  f.door.Write("`c:" + std::string(81, 'x'));
  EXPECT_EQ(f.door.TakeOut().substr(0, 6), "[G1,3]");
}

TEST(ControlCodes, SingleCharacters) {
  FakeSession f;
  f.door.Write("a\x07"
               "b\x0C"
               "c\x1A"
               "d");
  EXPECT_EQ(f.door.TakeOut(), "a[SEND:\x07]b[CLS]cd");
  EXPECT_EQ(f.door.sent, "\x07");
}

TEST(ControlCodes, CtrlAWaitsForEnter) {
  FakeSession f;
  f.door.AddKeys("x\r");
  f.door.Write("a\x01"
               "b");
  EXPECT_EQ(f.door.TakeOut(), "ab");
  EXPECT_TRUE(f.door.keys.empty());
}

TEST(ControlCodes, CtrlWPausesOneSecondServingKeys) {
  FakeSession f;
  const auto slept = f.clock.SleptMs();
  f.door.Write("\x17");
  EXPECT_GE(f.clock.SleptMs() - slept, 950u);
  EXPECT_LT(f.clock.SleptMs() - slept, 1200u);
  EXPECT_GT(f.door.polls, 5);
}

TEST(ControlCodes, CommandLineCodeOffDropsOnlyTheCtrlX) {
  FakeSession f;
  f.door.Write("\x18"
               "echo|x");
  EXPECT_EQ(f.door.TakeOut(), "echo|x");
}

TEST(ControlCodes, CommandLineRunsWithTheScreenSavedAndRestored) {
  FakeSession f;
  testing::TempDir dir;
  f.door.start_dir = dir.path();
  f.door.node = 4;
  f.door.bbs_config[bbs_config_field::kCommandLineCodes] = 1;
  f.door.PutLocalText(3, 1, "before", 7);
  f.door.on_suspend = [&] { f.door.PutLocalText(3, 1, "child!", 7); };
  f.door.Write("a\x18/usr/bin/touch ran_on_*N|b");
  EXPECT_EQ(f.door.TakeOut(), "a[CLS]b");
  EXPECT_TRUE(testing::PathExists(dir / "ran_on_4"));
  EXPECT_EQ(f.door.Row(3).substr(0, 6), "before");
  EXPECT_EQ(f.door.saves, 1);
}

TEST(ControlCodes, HexAttribute) {
  FakeSession f;
  f.door.Write("\x0B[1F\x0B[1z\x0B[zz\x0B[");
  f.door.Write("4e");
  EXPECT_EQ(f.door.TakeOut(), "[A31][A1][A0][A78]");
}

TEST(ControlCodes, LanguagePromptIsInterpreted) {
  FakeSession f;
  f.door.prompts[68] = "`f14:Continue";
  f.door.Write("<\x0B]068>");
  EXPECT_EQ(f.door.TakeOut(), "<[F14]Continue>");
  // Beyond the language file: nothing; an unfinished code at the end is shown as it stands.
  f.door.prompts[70] = "x`f1";
  f.door.Write("<\x0B]999|\x0B]070>");
  EXPECT_EQ(f.door.TakeOut(), "<|x`f1>");
}

TEST(ControlCodes, PromptThatShowsItselfIsBounded) {
  FakeSession f;
  f.door.prompts[500] = "p\x0B]500";
  f.door.Write("\x0B]500.");
  EXPECT_EQ(f.door.TakeOut(), std::string(CodeInterpreter::kPromptNestingMax, 'p') + ".");
}

TEST(ControlCodes, PromptCannotTakeOverTheTextAroundIt) {
  FakeSession f;
  f.door.prompts[71] = "ab\x0B"; // an unfinished macro
  f.door.Write("\x0B]071"
               "A");
  EXPECT_EQ(f.door.TakeOut(), "abA");
}

TEST(Macros, TextsOfTheDropFile) {
  FakeSession f;
  auto &b = f.door.exit_info;
  f.door.node = 3;
  records::PutText<35>(b, xi::kUserName, records::ShortText<35>("Hans Peter Mueller"));
  records::PutText<25>(b, xi::kLocation, records::ShortText<25>("Bonn"));
  records::PutLong(b, xi::kTotalCalls, 123456);
  records::PutInt16(b, xi::kMinutesUsed, -5);
  records::PutLong(b, xi::kCredit, static_cast<std::uint32_t>(-7));
  records::PutWord(b, xi::kSecurity, 100);
  b[xi::kFlags] = 0x05;
  b[xi::kFlags + 3] = 0x80;
  b[xi::kAttribute] = 0x08;
  b[xi::kAttribute2] = 0x02;
  records::PutLong(b, xi::kDownloads, 10);
  records::PutLong(b, xi::kUploads, 4);
  records::PutLong(b, xi::kUploadsK, static_cast<std::uint32_t>(-1));
  records::PutLong(b, xi::kDownloadsK, 9);
  b[xi::kSex] = 2;
  b[xi::kDateFormat] = 1;
  records::PutText<8>(b, xi::kBirthDate, records::ShortText<8>("07-04-63"));
  struct M {
    char k;
    char sel;
    std::string text;
  } cases[] = {
      {'F', 'A', "Hans Peter Mueller"},
      {'F', 'W', "Hans"},
      {'F', 'B', "Bonn"},
      {'F', 'C', "Unknown"},
      {'F', 'H', "X-X-----"},
      {'F', 'K', "-------X"},
      {'F', 'L', "0"},
      {'F', 'O', "100"},
      {'F', 'U', "0"},
      {'F', 'X', "ON "},
      {'F', 'Y', "OFF"},
      {'F', '8', "ON "},
      {'F', '2', "OFF"},
      {'F', '?', "2"},
      {'F', '@', "9"},
      {'F', '\'', "Female"},
      {'F', '5', "04-07-63 "},
      {'F', '<', "DD-MM-YY"},
      {'F', '>', "Nobody"},
      {'F', '=', "OFF"},
      {'F', '\\', "English"},
      {'F', 'Z', "OFF"},
      {'F', '~', ""},
      {'K', 'A', "123456"},
      {'K', 'W', "03"},
      {'K', 'N', "00"},
      {'K', 'O', "60"},
      {'K', 'I', "14:03"},
      {'K', 'J', "21-12-96 "},
      {'K', 'G', "Saturday"},
      {'K', 'S', "Sat"},
      {'K', 'M', "0"},
      {'K', 'C', "0"},
      {'K', 'H', "0"},
      {'K', '~', ""},
  };
  for (const M &m : cases) {
    const std::string got = m.k == 'F' ? FMacroText(f.door, m.sel) : KMacroText(f.door, m.sel);
    EXPECT_EQ(got, m.text) << "^" << m.k << m.sel;
  }
}

TEST(Macros, EveryFieldAtItsOffset) {
  // Each field holds a value of its own, so that a macro reading the wrong offset shows.
  FakeSession f;
  auto &b = f.door.exit_info;
  const auto text = [&](std::size_t off, std::string_view value) {
    b[off] = static_cast<std::uint8_t>(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
      b[off + 1 + i] = static_cast<std::uint8_t>(value[i]);
  };
  records::PutWord(b, xi::kBaudRate, 14400);
  text(xi::kLastCaller, "Last One");
  records::PutWord(b, xi::kMsgArea, 11);
  records::PutWord(b, xi::kFileArea, 12);
  records::PutWord(b, xi::kNumberPages, 13);
  records::PutInt16(b, xi::kMinutesUsed, 14);
  records::PutWord(b, xi::kMinutesLeft, 15);
  text(xi::kEventStartTime, "03:30");
  text(xi::kDataPhone, "0228-1");
  text(xi::kVoicePhone, "0228-2");
  text(xi::kLastDate, "12-20-96");
  text(xi::kLastTime, "22:15");
  b[xi::kFlags + 1] = 0x03;
  b[xi::kFlags + 2] = 0x40;
  records::PutWord(b, xi::kMsgsPosted, 16);
  records::PutLong(b, xi::kLastRead, 17);
  records::PutLong(b, xi::kNoCalls, 18);
  records::PutLong(b, xi::kUploads, 19);
  records::PutLong(b, xi::kUploadsK, 20);
  records::PutLong(b, xi::kDownloads, 21);
  records::PutLong(b, xi::kDownloadsK, 22);
  records::PutWord(b, xi::kScreenLength, 23);
  b[xi::kAttribute] = 0x40;
  b[xi::kAttribute2] = 0x85;
  text(xi::kHandle, "Handle");
  text(xi::kFirstDate, "01-02-95");
  text(xi::kSubDate, "03-04-97");
  b[xi::kDateFormat] = 2;
  text(xi::kForwardTo, "Sysop");
  records::PutWord(b, xi::kDownloadLimit, 24);
  text(xi::kComment, "A comment");
  text(xi::kAddress1, "Street 1");
  text(xi::kAddress2, "Town 2");
  text(xi::kAddress3, "Land 3");
  b[xi::kSex] = 1;
  b[xi::kDefaultProtocol] = 'Z';
  records::PutWord(b, xi::kFileGroup, 25);
  records::PutWord(b, xi::kMsgGroup, 26);
  struct M {
    char k;
    char sel;
    std::string text;
  } cases[] = {
      {'K', '1', "11"},        {'K', '2', "12"},        {'K', 'B', "Last One"},
      {'K', 'F', "13"},        {'K', 'M', "14"},        {'K', 'O', "15"},
      {'K', 'P', "00"},        {'K', 'R', "14400"},     {'K', 'V', "03:30"},
      {'K', 'D', "0"},         {'K', 'E', "0"},         {'K', 'X', ""},
      {'K', '[', ""},          {'K', ']', ""},          {'K', '!', ""},
      {'K', '\\', ""},         {'F', 'D', "0228-1"},    {'F', 'E', "0228-2"},
      {'F', 'F', "12-20-96 "}, {'F', 'G', "22:15"},     {'F', 'I', "XX------"},
      {'F', 'J', "------X-"},  {'F', 'M', "16"},        {'F', 'N', "17"},
      {'F', 'P', "18"},        {'F', 'Q', "19"},        {'F', 'R', "20"},
      {'F', 'S', "21"},        {'F', 'T', "22"},        {'F', 'V', "23"},
      {'F', '0', "ON "},       {'F', '1', "OFF"},       {'F', '2', "ON "},
      {'F', '8', "OFF"},       {'F', ';', "ON "},       {'F', '(', "ON "},
      {'F', '3', "Handle"},    {'F', '4', "01-02-95 "}, {'F', '6', "03-04-97 "},
      {'F', '<', "MM-DD-YY"},  {'F', '=', "ON "},       {'F', '>', "Sysop"},
      {'F', '[', "24"},        {'F', ']', "A comment"}, {'F', '$', "Street 1"},
      {'F', '%', "Town 2"},    {'F', '&', "Land 3"},    {'F', '\'', "Male"},
      {'F', '!', "Z"},         {'F', '*', "25"},        {'F', '+', "26"},
      {'F', '#', ""},          {'F', ')', ""},
  };
  for (const M &m : cases) {
    const std::string got = m.k == 'F' ? FMacroText(f.door, m.sel) : KMacroText(f.door, m.sel);
    EXPECT_EQ(got, m.text) << "^" << m.k << m.sel;
  }
}

TEST(Macros, PromptWordsWithoutTheirColourCodes) {
  // A macro's text is shown as it is: the colour code a language file leads a prompt with is
  // not part of the word.
  FakeSession f;
  f.door.exit_info[xi::kAttribute] = 0x08;
  f.door.exit_info[xi::kDateFormat] = 4;
  f.door.prompts[117] = "`f10:AN ";
  f.door.prompts[257] = "`f11:`b1:Samstag";
  f.door.prompts[395] = "`f12:Dez";
  f.door.prompts[480] = "`f13:TT-Mmm-JJ";
  f.door.prompts[489] = "`f9:Niemand";
  f.door.prompts[651] = "`f3:";
  EXPECT_EQ(FMacroText(f.door, 'X'), "AN ");
  EXPECT_EQ(KMacroText(f.door, 'G'), "Samstag");
  EXPECT_EQ(KMacroText(f.door, 'S'), "Sam");
  EXPECT_EQ(KMacroText(f.door, 'J'), "21-Dez-96");
  EXPECT_EQ(FMacroText(f.door, '<'), "TT-Mmm-JJ");
  EXPECT_EQ(FMacroText(f.door, '>'), "Niemand");
  EXPECT_EQ(FMacroText(f.door, '\''), "Unknown");
  // Codes further in, and a doubled backtick, belong to the text.
  f.door.prompts[118] = "``x`f1:";
  EXPECT_EQ(FMacroText(f.door, 'Y'), "``x`f1:");
}

TEST(Macros, SelectorsAreExactCharacters) {
  // Only the characters of the tables select a macro: a lower-case letter is "other".
  FakeSession f;
  records::PutWord(f.door.exit_info, xi::kSecurity, 100);
  for (char sel = 'a'; sel <= 'z'; ++sel) {
    EXPECT_EQ(FMacroText(f.door, sel), "") << "^F" << sel;
    EXPECT_EQ(KMacroText(f.door, sel), "") << "^K" << sel;
  }
  f.door.Write("<\x06o\x0Bo\x0Bx>");
  EXPECT_EQ(f.door.TakeOut(), "<>");
  EXPECT_TRUE(f.door.dtr.empty());
  f.door.Write("<\x06O\x0BO>");
  EXPECT_EQ(f.door.TakeOut(), "<10060>");
}

TEST(Macros, FilesOfTheBbs) {
  FakeSession f;
  testing::TempDir dir;
  records::PutText<60>(f.door.bbs_config, rafiles::config_ra_offset::kMsgBasePath,
                       records::ShortText<60>(dir.path()));
  testing::WriteFileBytes(dir / "MSGINFO.BBS", std::string("\x05\x00\x09\x01\x07\x00", 6));
  testing::WriteFileBytes(dir / "USERS.BBS", std::string(1016 * 3 + 5, '\0'));
  EXPECT_EQ(KMacroText(f.door, 'C'), "7");
  EXPECT_EQ(KMacroText(f.door, 'D'), "5");
  EXPECT_EQ(KMacroText(f.door, 'E'), "265");
  EXPECT_EQ(KMacroText(f.door, 'H'), "3");
  // Group names: record (group - 1) of FGROUPS.RA / MGROUPS.RA; a short file gives nothing.
  f.door.start_dir = dir.path();
  std::string groups(153 * 2, '\0');
  groups[153 + 2] = 5;
  groups.replace(153 + 3, 5, "Files");
  testing::WriteFileBytes(dir / "FGROUPS.RA", groups);
  records::PutWord(f.door.exit_info, xi::kFileGroup, 2);
  records::PutWord(f.door.exit_info, xi::kMsgGroup, 3);
  testing::WriteFileBytes(dir / "MGROUPS.RA", groups);
  EXPECT_EQ(FMacroText(f.door, '#'), "Files");
  EXPECT_EQ(FMacroText(f.door, ')'), "");
}

TEST(Macros, ExpansionIsNeverInterpretedAgain) {
  FakeSession f;
  records::PutText<35>(f.door.exit_info, xi::kUserName,
                       records::ShortText<35>("`s:\x0B!x|\x18rm|\x06"
                                              "A"));
  records::PutText<25>(f.door.exit_info, xi::kLocation, records::ShortText<25>("`f1:"));
  f.door.bbs_config[bbs_config_field::kCommandLineCodes] = 1;
  f.door.Write("\x06"
               "A/\x06"
               "B.");
  EXPECT_EQ(f.door.TakeOut(), "`s:\x0B!x|\x18rm|\x06"
                              "A/`f1:.");
}

TEST(Macros, HangUpUnlessLocal) {
  FakeSession f;
  f.door.Write("\x0BX");
  EXPECT_EQ(f.door.dtr, std::vector<bool>{false});
  f.door.local_mode = true;
  f.door.Write("\x0BX");
  EXPECT_EQ(f.door.dtr.size(), 1u);
  f.door.Write("\x0B\\");
  EXPECT_EQ(f.door.TakeOut(), "[EOL]");
}

TEST(DisplayFileCode, OverlongNameIsDropped) {
  FakeSession f;
  testing::TempDir dir;
  f.door.program_dir = dir.path();
  const std::string name(81, 'A');
  testing::WriteFileBytes(dir / (name.substr(0, 80) + ".ASC"), "inner");
  f.door.ansi = false;
  f.door.Write("\x0B!" + name + "B|rest");
  // The 81st character ends the name unused; the text goes on.
  EXPECT_EQ(f.door.TakeOut(), "B|rest");
}

TEST(OutsideText, CodesThatReachOutAreInactive) {
  FakeSession f;
  testing::TempDir dir;
  f.door.program_dir = dir.path();
  testing::WriteFileBytes(dir / "EVIL.ANS", "file shown");
  f.door.bbs_config[bbs_config_field::kCommandLineCodes] = 1;
  {
    CodeInterpreter::OutsideText outside(f.session.codes);
    f.door.Write("\x0B!EVIL|\x18/bin/true|\x06"
                 "A\x0BX`f2:ok");
  }
  EXPECT_EQ(f.door.TakeOut(), "!EVIL|/bin/true|AX[F2]ok");
  EXPECT_TRUE(f.door.dtr.empty());
  f.door.Write("\x0B!EVIL|");
  EXPECT_EQ(f.door.TakeOut(), "file shown");
}

} // namespace
} // namespace zevano::doorrt::test
