#pragma once
// The names of the files both programs open, each written once. Char arrays, so that a name
// appends to a directory string as it is and converts to std::string_view and const char*.

namespace zevano::records {

// ---- The program's own files, in its directory ---------------------------------------------
inline constexpr char kConfigFileName[] = "ZEVANO.CFG";
inline constexpr char kCallDatabaseFileName[] = "ZEVANO.CDB";
inline constexpr char kCallerDatabaseFileName[] = "ZEVANO.USR";
inline constexpr char kAreaCodeChangesFileName[] = "NNEWNMBR.TDT";
// Where PACKEN builds the replacements of the two databases.
inline constexpr char kTempCallDatabaseFileName[] = "$TMPCDB$.$$$";
inline constexpr char kTempCallerDatabaseFileName[] = "$TMPUSR$.$$$";
// The statistics screen while it is written, beside the statistics file.
inline constexpr char kTempStatisticsFileName[] = "$TMPSTA$.$$$";
// The monthly statements on their way into the message base, kept until their users'
// LastStatementDate is written: what a run stopped in between left undone.
inline constexpr char kStatementIntentFileName[] = "ZEVANO.ABR";
inline constexpr char kCityListFileName[] = "CITY.KST";
inline constexpr char kRegion50ListFileName[] = "REGIO50.KST";
inline constexpr char kRegion200ListFileName[] = "REGIO200.KST";
inline constexpr char kHolidayListFileName[] = "FEIERTAG.CTL";
inline constexpr char kStatementTemplateFileName[] = "MESSAGE.TPL";
// The door's log when CONFIG.RA names none.
inline constexpr char kDefaultLogFileName[] = "NEBU.LOG";

// Display files of the door, without the extension (.AVT, .ANS or .ASC is chosen when shown).
inline constexpr char kCostScreenFile[] = "ZEVANO";
inline constexpr char kShortCostScreenFile[] = "KURZ";
inline constexpr char kGoodbyeScreenFile[] = "ZEVN_BYE";
inline constexpr char kHelpScreenFile[] = "HILFE";
inline constexpr char kConfigScreenFile[] = "KONFIG";
inline constexpr char kConfigHelpScreenFile[] = "KONFHELP";
inline constexpr char kWrongAreaCodeScreenFile[] = "FALSCH";

// ---- The BBS's files -------------------------------------------------------------------------
inline constexpr char kConfigRaFileName[] = "CONFIG.RA";
inline constexpr char kModemRaFileName[] = "MODEM.RA";
inline constexpr char kMessagesRaFileName[] = "MESSAGES.RA";
inline constexpr char kPageStatFileName[] = "PAGESTAT.RA";
inline constexpr char kLimitsFileName[] = "LIMITS.RA";
inline constexpr char kUsersFileName[] = "USERS.BBS";
inline constexpr char kLastCallFileName[] = "LASTCALL.BBS";
inline constexpr char kExitInfoFileName[] = "EXITINFO.BBS";
inline constexpr char kUserOnFileName[] = "USERON.BBS";
inline constexpr char kDorInfoFileName[] = "DORINFO1.DEF";
inline constexpr char kDefaultLanguageFileName[] = "ENGLISH.RAL";
// FGROUPS.RA and MGROUPS.RA: the file or message group names, after their letter.
inline constexpr char kGroupsFileSuffix[] = "GROUPS.RA";
// The five files of a Hudson message base.
inline constexpr char kMsgInfoFileName[] = "MSGINFO.BBS";
inline constexpr char kMsgIdxFileName[] = "MSGIDX.BBS";
inline constexpr char kMsgToIdxFileName[] = "MSGTOIDX.BBS";
inline constexpr char kMsgTxtFileName[] = "MSGTXT.BBS";
inline constexpr char kMsgHdrFileName[] = "MSGHDR.BBS";

} // namespace zevano::records
