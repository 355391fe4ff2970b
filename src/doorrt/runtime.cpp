// Start and end of a door run: directories, BBS detection, the drop files, the language
// choice and the exit handling.
#include "doorrt/runtime.h"

#include <algorithm>
#include <new>
#include <vector>

#include "doorrt/caller_date.h"
#include "doorrt/door_log.h"
#include "doorrt/dropfile/exit_info.h"
#include "doorrt/dropfile/exit_info_drop_file.h"
#include "doorrt/dropfile/text_drop_file.h"
#include "doorrt/fatal_signal.h"
#include "doorrt/prompts.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/lock_wait.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "records/config.h"
#include "records/file_names.h"
#include "records/short_text.h"
#include "records/text_helpers.h"

namespace zevano::doorrt {
namespace {

using platform::Access;
using platform::File;
using platform::Share;
using records::kConfigRaFileName;
using records::kDefaultLanguageFileName;
using records::kDefaultLogFileName;
using records::kModemRaFileName;

constexpr std::string_view kBox = "\xFE";

using dropfile::ReadUpTo;

} // namespace

// ---- helpers of the public interface ----

CharSet Chars(std::string_view chars) {
  // The cast matters where char is signed: a character from 80h up would otherwise become a
  // negative index instead of 128 to 255.
  CharSet s;
  for (char c : chars)
    s.set(static_cast<std::uint8_t>(c));
  return s;
}

// The counter is an int because a byte could not go past 255, and a range ending there would loop
// forever. With first above last the set stays empty.
CharSet CharRange(std::uint8_t first, std::uint8_t last) {
  CharSet s;
  for (int c = first; c <= last; ++c)
    s.set(static_cast<std::size_t>(c));
  return s;
}

// Collects the flags the text asks for, one bit for each letter and digit pair, and then checks
// that the user has them all. "A1A3" needs bits 0 and 2 of the first byte, 05h, so a user with
// just 04h is refused. Pairs that are not A to D with 1 to 8 are skipped, and a text without any
// flag admits everyone.
bool UserHasFlags(const std::array<std::uint8_t, 4> &flags, std::string_view text) {
  const std::string t = records::UpCaseText(text);
  std::array<std::uint8_t, 4> need{};
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    const char letter = t[i];
    const char digit = t[i + 1];
    if (letter >= 'A' && letter <= 'D' && digit >= '1' && digit <= '8')
      need[static_cast<std::size_t>(letter - 'A')] |= static_cast<std::uint8_t>(1 << (digit - '1'));
  }
  for (std::size_t i = 0; i < 4; ++i)
    if ((flags[i] & need[i]) != need[i])
      return false;
  return true;
}

// An empty directory stays empty, so a file name appended to it remains a plain name instead of
// pointing to the root.
std::string DirWithBackslash(std::string_view dir) {
  const std::string d = records::Trim(dir);
  if (d.empty() || d.back() == ':' || d.back() == '\\' || d.back() == '/')
    return d;
  return platform::WithDirSeparator(d);
}

// Goes to WriteLogLine and not to Runtime::WriteLog, which calls the hook again and would recurse
// without end.
void LogHooks::WriteLog(Runtime &rt, std::string_view text) { rt.WriteLogLine(text); }

// ---- construction ----

Runtime::Runtime(RuntimeEnvironment env) : env_(std::move(env)), clock_(*env_.clock) {
  // These two get platform defaults because they are called without a check. The optional
  // callbacks that open terminals and lines are tested where they are used.
  if (!env_.get_env)
    env_.get_env = [](const char *name) { return platform::GetEnv(name); };
  if (!env_.descriptor_kind)
    env_.descriptor_kind = [](int fd) { return platform::KindOfDescriptor(fd); };
  program_dir_ = env_.program_dir;
  start_dir_raw_ = env_.current_dir;
  start_dir_ = DirWithBackslash(start_dir_raw_);
  log_file_name_ = program_dir_ + kDefaultLogFileName;
}

// Taken off the fatal signal handling first, before terminal and line are closed and the members
// go away.
Runtime::~Runtime() {
  fatal_signal::Unregister(this);
  if (terminal_)
    terminal_->Close();
  if (line_)
    line_->Close();
}

// A null pointer brings back the built-in default, here and in the two setters below, so the
// pointers can be used without a check. Only the pointer is kept: the object has to outlive its
// use by the runtime.
void Runtime::SetCodeStage(TextCodeStage *stage) noexcept {
  stage_ = stage ? stage : &default_stage_;
}
void Runtime::SetPollHooks(PollHooks *hooks) noexcept { polls_ = hooks ? hooks : &default_polls_; }
void Runtime::SetLogHooks(LogHooks *hooks) noexcept { log_ = hooks ? hooks : &default_log_; }

std::string Runtime::ExpandPath(std::string_view path) const {
  return dropfile::PathInDir(start_dir_, path);
}

// ---- Run and the exit handling ----

int Runtime::Run(const std::function<void()> &body) {
  if (env_.install_signals) {
    fatal_signal::Register(this);
    UpdateCrashInfo();
    platform::InstallDoorSignals(&Runtime::OnFatalSignal);
  }
  // A door waiting for a file another process holds still hears its caller hang up.
  platform::LockWaitCheck previous_check = platform::SetLockWaitCheck([this] {
    // Left out during the exit handling, which is already ending the run and may itself wait for a
    // locked file.
    if (!in_exit_handler_ && CallerGone())
      CarrierLost();
  });
  try {
    body();
    exit_code_ = 0;
  } catch (const platform::ProgramExit &e) {
    // A deliberate end of the program arrives as an exception, so the stack is unwound before the
    // exit handling runs. It leaves runtime_error_ alone, and no error is logged for it.
    exit_code_ = e.code;
  } catch (const platform::RunTimeErrorStop &e) {
    // For error 5 the text of the stop is kept when the platform reports a gate problem; the exit
    // handling logs it ahead of the error itself.
    if (e.error == 5 && !platform::GateProblem().empty())
      gate_problem_ = e.what;
    // A stop without a positive number is given the code of an unhandled exception, because the
    // exit handling logs an error just for values above 0.
    runtime_error_ = e.error > 0 ? e.error : platform::kErrorUnhandledException;
    exit_code_ = runtime_error_;
  } catch (const std::bad_alloc &) {
    runtime_error_ = 203; // heap overflow
    exit_code_ = runtime_error_;
  } catch (...) {
    runtime_error_ = platform::kErrorUnhandledException;
    exit_code_ = runtime_error_;
  }
  // Runs while the signal handling and the lock check are still in place; both are taken down
  // afterwards.
  ExitHandler();
  platform::SetLockWaitCheck(std::move(previous_check));
  if (env_.install_signals) {
    platform::RemoveDoorSignals();
    fatal_signal::Unregister(this);
  }
  // An exit status is one byte, so 300 ends up as 44 and -1 as 255.
  return exit_code_ & 0xFF;
}

// Takes the door down step by step: log the error, send pending output, close the line, write the
// record back, tell the log hooks, then restore the directory and close the terminal. Each risky
// step is wrapped, so one that fails does not keep the later ones from running. A second call
// returns at once.
void Runtime::ExitHandler() {
  if (exit_done_)
    return;
  exit_done_ = true;
  in_exit_handler_ = true;
  // A step that ends the program (the write-back failing) changes the exit code and the
  // handling goes on; nothing escapes from here.
  auto step = [this](auto &&action) {
    try {
      action();
    } catch (const platform::ProgramExit &e) {
      exit_code_ = e.code;
    } catch (...) {
    }
  };
  // Not set while the BBS is still being detected. A start that fails there has no record to write
  // back and skips straight to directory and screen.
  if (flags_.door_started) {
    step([&] { polls_->StatusLineOff(*this); });
    if (runtime_error_ > 0 && !gate_problem_.empty())
      step([&] { WriteLog(gate_problem_); });
    if (runtime_error_ > 0)
      step([&] { WriteLog(fatal_signal::RuntimeErrorText(runtime_error_, error_address_)); });
    // Pending output has to leave before the next step closes the line, but without a carrier
    // there is no point in waiting for it.
    step([&] {
      if (!flags_.local_mode && Carrier()) {
        FlushSend();
        WaitOutputSent();
      }
    });
    step([&] {
      if (!flags_.local_mode && line_)
        line_->Close();
    });
    step([&] { SaveExitInfoImpl(true); });
    step([&] {
      FlushSend();
      routed_ = false;
      log_->AtExit(*this);
    });
  }
  step([&] {
    if (env_.change_directory && !start_dir_raw_.empty())
      (void)platform::ChangeDirectory(start_dir_raw_);
  });
  // The last screen contents have to reach the terminal before it is closed.
  step([&] { RenderLocal(); });
  if (terminal_)
    terminal_->Close();
  // Only a start that ended before the caller's line was reached leaves a message nobody saw;
  // after that the caller saw everything, and a remote run leaves nothing on standard error.
  if (!terminal_known_ && !line_reached_)
    ReportUnseen();
  in_exit_handler_ = false;
}

// Hands the local screen to the callback row by row, down to the cursor's row and at least the
// first. Trailing blanks are cut and blank rows left out.
void Runtime::ReportUnseen() {
  if (!env_.report_unseen)
    return;
  const int last = std::max(screen_.Row(), 1);
  for (int r = 1; r <= last && r <= LocalScreen::kRows; ++r) {
    const std::string row = records::TrimRight(screen_.RowText(r));
    if (!row.empty())
      env_.report_unseen(row);
  }
}

// ---- start ----

void Runtime::DetectScreen() {
  // Direct video, snow checking and DESQview do not exist here; the local screen is the
  // 80 x 25 buffer. The sysop's terminal, when it is known at once, is attached now.
  flags_.direct_video = false;
  if (!terminal_ && env_.open_local_terminal) {
    terminal_ = env_.open_local_terminal();
    if (terminal_) {
      // Tells the exit handling that somebody could read the screen, so ReportUnseen is not
      // needed.
      terminal_known_ = true;
      // Keys typed while no door ran were meant for none: never for this caller.
      terminal_->DiscardTypedKeys();
    }
  }
}

void Runtime::InitRuntime() {
  program_dir_ = env_.program_dir;
  start_dir_raw_ = env_.current_dir;
  start_dir_ = DirWithBackslash(start_dir_raw_);
  polls_->Init(*this);
  flags_.clock_frozen = false;
  drop_.com_port = 0;
  // Holds until ReadDropFiles finds a node number in the drop file.
  node_number_ = 1;
}

// Brings the door from nothing to a caller who can be served. The order matters: detection sets
// directories and configuration, these lead to the caller's record, and the record decides on
// language, local mode and line. A failure on the way ends the program from inside the step
// concerned.
void Runtime::StartDoor() {
  flags_.local_only = false;
  flags_.config_read = false;
  flags_.record_loaded = false;
  flags_.status_locked = false;
  // Dropping the old reader makes drop_reader() build a new one from the directories found by this
  // start, unless DetectBbs installs a text drop file reader.
  drop_reader_.reset();
  drop_ = dropfile::DropFileSession{};
  bbs_config_.fill(0);
  modem_config_.fill(0);
  config_ = rafiles::ConfigRa::Decode(bbs_config_);
  log_file_name_ = program_dir_ + kDefaultLogFileName;
  sysop_name_.clear();
  flags_.user_ansi = true;

  DetectBbs();
  flags_.direct_video = config_.DirectVideo != 0;
  flags_.snow_check = config_.SnowCheck != 0;

  if (flags_.door_started)
    return;
  // From here on the exit handling does its full work, including the log entries and the
  // write-back.
  flags_.door_started = true;
  attrs_.current = attrs_.sent = 0x07;
  screen_.Clear(attrs_.current);
  RenderLocal();

  // The record has to be loaded before the steps below: the language number, the baud rate and the
  // user name are all taken from it.
  LoadExitInfo();
  ReadDropFiles();
  ChooseLanguage();
  chat_start_ = LanguageText(prompt::kChatStart);
  chat_end_ = LanguageText(prompt::kChatEnd);
  shell_before_ = "\r\n" + LanguageText(prompt::kShellStart) + "\r\n";
  shell_after_ = "\r\n" + LanguageText(prompt::kShellEnd) + "\r\n";
  UpdateCrashInfo();

  // A baud rate of 0 means there is no caller on a line. The door then plays on a local terminal,
  // opened here if none is attached yet.
  flags_.local_mode = drop_.exit_info.BaudRate() == 0;
  if (flags_.local_mode && !terminal_ && env_.open_local_mode_terminal) {
    terminal_ = env_.open_local_mode_terminal();
    if (terminal_)
      terminal_->DiscardTypedKeys();
  }
  if (flags_.local_mode || terminal_)
    terminal_known_ = true;
  RenderLocal();

  if (!flags_.local_mode && !drop_.exit_info.UserName().empty()) {
    // Ports count from 1 in the drop file and from 0 here: port 1 becomes 0. A line named by the
    // drop file comes first if the environment can open named lines; otherwise the port number is
    // used.
    fossil_port_ = static_cast<std::uint16_t>(drop_.com_port - 1);
    if (!drop_.line_name.empty() && env_.open_named_line)
      line_ = env_.open_named_line(drop_.line_name);
    else if (env_.open_line)
      line_ = env_.open_line(fossil_port_);
    // line_reached_ is still false at this point, so with no local terminal the exit handling
    // passes this message on through ReportUnseen.
    if (!line_) {
      WriteLine("Unable to initialize fossil driver!!");
      Write("\a\a\a");
      platform::ExitProgram(0);
    }
    if (env_.choose_charset) {
      std::string log_line;
      // Ownership of the line passes through the call, and the line that comes back takes its
      // place.
      line_ = env_.choose_charset(std::move(line_), log_line);
      if (!log_line.empty())
        WriteLog(log_line);
    }
  }
  line_reached_ = true;

  routed_ = true;
  PeriodicCheck();
  // A drop file without a page (0, which no BBS writes) starts with page 1.
  const int page = drop_.exit_info.StatusMode();
  polls_->DrawStatusLine(*this, page == 0 ? 1 : page);
  polls_->InstallDefaultHooks(*this);
  log_->SetUserActivity(*this, "Using a door created with NEBU v3.00");
  flags_.user_ansi = (drop_.exit_info.Attribute() & kUserAttrAnsi) != 0;
  flags_.user_avatar = (drop_.exit_info.Attribute2() & kUserAttr2Avatar) != 0;
  ClearScreen();
}

// Finds out which BBS started the door. A named drop file comes first, then CONFIG.RA in the start
// directory, then the one in the directory the RA variable gives, and last a search for a text
// drop file. It returns normally just for a RemoteAccess of version 2.00 or later or a text drop
// file; all else ends the program.
void Runtime::DetectBbs() {
  const std::optional<std::string> ra = env_.get_env("RA");
  const std::string ra_dir = DirWithBackslash(ra.value_or(""));
  // A drop file the BBS names is taken whatever else lies in the directory.
  std::optional<std::string> named = env_.get_env("ZEVANO_DROPFILE");
  // Set but empty is a wrapper that lost the name: guessing a board from what lies around
  // could serve the caller someone else's drop file.
  if (named && records::Trim(*named).empty())
    FailStart(std::string(kBox) + " ZEVANO_DROPFILE is set but empty: it must name the drop file");
  // A BBS wrapper may name the node directory of a RemoteAccess caller (or its EXITINFO.BBS):
  // that is the RemoteAccess start as if nothing were named.
  if (named && !named->empty() &&
      platform::FileExists(start_dir_ + std::string(records::kExitInfoFileName))) {
    const bool names_dir = platform::IsDirectory(*named) && platform::SameFile(*named, start_dir_);
    const bool names_exit_info =
        platform::SameFile(*named, start_dir_ + std::string(records::kExitInfoFileName));
    if (names_dir || names_exit_info)
      named.reset();
  }
  // Worked out after the block above, so a name that merely points to this RemoteAccess node no
  // longer counts as one.
  const bool drop_file_named = named && !named->empty();
  const bool here = !drop_file_named && platform::FileExists(start_dir_ + kConfigRaFileName);
  const bool under_ra =
      !drop_file_named && !here && ra && platform::FileExists(ra_dir + kConfigRaFileName);
  if (here || under_ra) {
    // A provisional value, needed to open CONFIG.RA; once the file is decoded its own system path
    // takes over, and MODEM.RA is looked for there.
    bbs_sys_dir_ = ra_dir;
    File f;
    // The second open is tried just when the first fails, so a copy in the node's start directory
    // wins over the common one.
    if (f.Open(start_dir_ + kConfigRaFileName, Access::kReadOnly, Share::kDenyWrite) != 0 &&
        f.Open(bbs_sys_dir_ + kConfigRaFileName, Access::kReadOnly, Share::kDenyWrite) != 0) {
      WriteLine(std::string(kBox) + " Error opening CONFIG.RA!");
    } else {
      ReadUpTo(f, bbs_config_);
      f.Close();
      flags_.config_read = true;
    }
    // If neither file opened, this decodes the zeroed buffer: the version is 0 and the search goes
    // on with text drop files.
    config_ = rafiles::ConfigRa::Decode(bbs_config_);
    if (flags_.config_read)
      log_file_name_ = config_.LogFileName.str();
    bbs_sys_dir_ = DirWithBackslash(config_.SystemPath.view());
    if (config_.Version >= 0x0200) {
      File m;
      if (m.Open(start_dir_ + kModemRaFileName, Access::kReadOnly, Share::kDenyWrite) != 0 &&
          m.Open(bbs_sys_dir_ + kModemRaFileName, Access::kReadOnly, Share::kDenyWrite) != 0) {
        // A missing MODEM.RA brings up a message, but the start goes on.
        WriteLine(std::string(kBox) + " Error opening MODEM.RA");
      } else {
        ReadUpTo(m, modem_config_);
      }
      return; // RemoteAccess detected
    }
  }
  // A CONFIG.RA that was read but is too old rules out the text drop files: the program halts with
  // the version message.
  if (!flags_.config_read && DetectTextDropFile(named))
    return;
  WriteLine(flags_.config_read ? " " + std::string(kBox) + " Incompatible Remote Access version"
                               : " " + std::string(kBox) + " No BBS system detected, halting !");
  platform::ExitProgram(0);
}

// Returns false when there is neither a drop file nor an error, which leaves the final message to
// DetectBbs. A search error or an unreadable file ends the start here; otherwise the reader and
// the caller's data are in place on return.
bool Runtime::DetectTextDropFile(const std::optional<std::string> &named) {
  const dropfile::DropFileSearch search = dropfile::FindTextDropFile(start_dir_, named);
  if (!search.kind && search.error.empty())
    return false;
  // What the drop file does not say about the board comes from ZEVANO.CFG.
  const records::BoardConfig board = records::ReadBoardConfig(program_dir_);
  // Set before the search error is reported, so that FailStart writes to the log file the board
  // has configured.
  log_file_name_ = board.log_file;
  sysop_name_ = board.sysop_name;
  config_.BbsName = board.bbs_name;
  bbs_sys_dir_ = start_dir_;
  if (!search.kind)
    FailStart(std::string(kBox) + " " + search.error);
  dropfile::ReadOptions options;
  options.use_alias = board.use_alias;
  options.dorinfo_avatar = board.dorinfo_avatar;
  // ZEVANO_LINE, when set, names the line whatever the file's handle says.
  options.line.given = env_.get_env("ZEVANO_LINE").has_value();
  options.line.probe = env_.descriptor_kind;
  auto reader =
      std::make_unique<dropfile::TextDropFile>(*search.kind, search.path, options, clock_);
  // Read now, so that a bad file stops the start before anything is shown to the caller.
  drop_ = dropfile::DropFileSession{};
  if (const auto failure = reader->ReadCaller(drop_))
    FailStart(failure->message);
  // What the drop file itself says about the board wins over the configuration, but an empty field
  // leaves the configured name in place.
  if (const auto &fields = reader->fields()) {
    if (!fields->bbs_name.empty())
      config_.BbsName = fields->bbs_name;
    if (!fields->sysop_name.empty())
      sysop_name_ = fields->sysop_name;
  }
  // With the reader stored, drop_reader() returns this one and does not create a reader for
  // EXITINFO.BBS.
  drop_reader_ = std::move(reader);
  drop_.kind = *search.kind;
  return true;
}

// Does not return; its callers rely on that and go on as if the failure had not happened. The log
// entry is written here because the exit handling writes none before the door has started.
void Runtime::FailStart(const std::string &message) {
  WriteLine(message);
  WriteLog(message);
  platform::ExitProgram(kBadDropFileExitCode);
}

void Runtime::LoadExitInfo() {
  if (const auto failure = drop_reader().ReadCaller(drop_)) {
    WriteLine(failure->message);
    if (failure->log)
      WriteLog(failure->message);
    platform::ExitProgram(0);
  }
  flags_.user_ansi = (drop_.exit_info.Attribute() & kUserAttrAnsi) != 0;
  flags_.user_avatar = (drop_.exit_info.Attribute2() & kUserAttr2Avatar) != 0;
  // Set after a successful read, so that a first load that fails leaves nothing to write back at
  // the exit.
  flags_.record_loaded = true;
  UpdateCrashInfo();
}

// Passes on whether the exit handling is running: a save requested from there without a loaded
// record is then skipped quietly instead of ending the program.
void Runtime::SaveExitInfo() { SaveExitInfoImpl(in_exit_handler_); }

void Runtime::SaveExitInfoImpl(bool at_exit) {
  if (!flags_.record_loaded) {
    if (at_exit)
      return;
    platform::ExitProgram(0);
  }
  const platform::DateTime now = clock_.Now();
  if (!drop_reader().WriteBack(drop_, now.hour, now.minute)) {
    WriteLine("Error while opening: " + exit_info_path() + " (Write)");
    WriteLine("Please check this out and run again.");
    Write("\a\a\a");
    platform::ExitProgram(0);
  }
  flags_.record_written = true;
}

void Runtime::ReadDropFiles() {
  drop_reader().ReadSession(drop_);
  if (drop_.node_number)
    node_number_ = *drop_.node_number;
  // Which file served this caller, and on which node: two nodes must never share one.
  if (const auto *text = dynamic_cast<const dropfile::TextDropFile *>(drop_reader_.get())) {
    WriteLog("Dropfile " + text->path() + ", Node " + std::to_string(node_number_));
    if (text->fields() && !text->fields()->line_note.empty())
      WriteLog(text->fields()->line_note);
  }
}

// Created on first use with the directories and the multi-line setting of that moment, so the
// first call has to come after the detection.
dropfile::DropFileReader &Runtime::drop_reader() {
  if (!drop_reader_) {
    drop_reader_ = std::make_unique<dropfile::ExitInfoDropFile>(
        dropfile::BbsDirs{start_dir_, bbs_sys_dir_, config_.MultiLine != 0}, clock_);
  }
  return *drop_reader_;
}

const std::string &Runtime::exit_info_path() const noexcept {
  // Static because a reference is returned, which must stay valid when there is no reader.
  static const std::string kNone;
  return drop_reader_ ? drop_reader_->RecordPath() : kNone;
}

// ---- language ----

std::string Runtime::LanguageText(int n) const {
  // Falls back to the built-in text both without a language file and for a prompt the file lacks.
  if (language_) {
    if (auto text = language_->Prompt(n))
      return *text;
  }
  return std::string(DefaultPromptText(n));
}

bool Runtime::OpenLanguageFile(const std::string &name) {
  std::string trimmed = records::Trim(name);
  if (trimmed.empty())
    return false;
  // A bare name is tried as given, then in the system directory, then, without RemoteAccess, in
  // the program directory. A name with a directory or drive is tried just as it stands. The first
  // file that opens is taken.
  std::vector<std::string> tries{trimmed};
  const bool has_dir = trimmed.find_first_of("\\/:") != std::string::npos;
  if (!has_dir && !bbs_sys_dir_.empty())
    tries.push_back(bbs_sys_dir_ + trimmed);
  // Without RemoteAccess there is no system directory of the BBS's to hold it: the board's
  // language file lies in the program directory.
  if (!has_dir && !flags_.config_read && !program_dir_.empty())
    tries.push_back(program_dir_ + trimmed);
  for (const std::string &path : tries) {
    File f;
    if (f.Open(ExpandPath(path), Access::kReadOnly, Share::kDenyWrite) != 0)
      continue;
    std::string contents;
    std::uint8_t buf[4096];
    for (;;) {
      std::size_t got = 0;
      // A read error counts as the end of the file: what was read so far is parsed and the file is
      // taken as found.
      if (f.Read(buf, got) != 0 || got == 0)
        break;
      contents.append(reinterpret_cast<const char *>(buf), got);
      // Checked after each block, so at most one block beyond the limit is held in memory.
      if (contents.size() > LanguageFile::kMaxFileSize)
        break;
    }
    language_ = LanguageFile::Parse(contents);
    return true;
  }
  return false;
}

bool Runtime::TryLanguage(int number) {
  File f;
  if (f.Open(start_dir_ + "Language.Ra", Access::kReadOnly, Share::kDenyWrite) != 0 &&
      f.Open(bbs_sys_dir_ + "Language.Ra", Access::kReadOnly, Share::kDenyWrite) != 0)
    return false;
  const std::int64_t size = f.Size();
  // The division counts whole records: in a file of three, number 3 is the last one accepted, and
  // a partial record at the end does not count. Numbers below 1 are refused first, as the seek
  // below subtracts 1.
  if (number < 1 || size < 0 ||
      static_cast<std::uint64_t>(size) / kLanguageRecordSize < static_cast<std::uint64_t>(number))
    return false;
  std::array<std::uint8_t, kLanguageRecordSize> rec{};
  if (f.Seek(static_cast<std::uint64_t>(number - 1) * kLanguageRecordSize) != 0 ||
      f.ReadExact(rec) != 0)
    return false;
  f.Close();
  // The record and its names are stored before the language file is opened and stay set if that
  // fails; ChooseLanguage replaces them when it falls back to the default.
  language_record_ = rec;
  language_name_ = records::GetText<20>(rec, language_offset::kName).str();
  language_file_ = records::GetText<60>(rec, language_offset::kFile).str();
  text_dir_ = records::GetText<60>(rec, language_offset::kTextDir).str();
  return OpenLanguageFile(language_file_);
}

// Tries the caller's language, then language 1, then the default file, and ends with the built-in
// texts. The door gets a usable set of prompts in each case.
void Runtime::ChooseLanguage() {
  if (drop_.exit_info.Language() == 0)
    drop_.exit_info.SetLanguage(1);
  if (TryLanguage(drop_.exit_info.Language()))
    return;
  // Only RemoteAccess keeps a LANGUAGE.RA; without it the board's own file is the one meant,
  // and the caller is not kept waiting for the search.
  const bool remote_access = flags_.config_read;
  if (flags_.verbose && remote_access) {
    WriteLine("Unable to use requested .RAL file. Trying language 1.");
    clock_.Sleep(1000);
  }
  if (TryLanguage(1))
    return;
  if (flags_.verbose && remote_access) {
    Write("Unable to use language 1. Trying ");
    WriteLine(kDefaultLanguageFileName);
  }
  drop_.exit_info.SetLanguage(0);
  language_name_ = "Default";
  language_file_ = kDefaultLanguageFileName;
  language_record_.fill(0);
  text_dir_.clear();
  if (OpenLanguageFile(language_file_))
    return;
  // Without a language object LanguageText answers from the built-in prompts. The warning is
  // logged even when it is not shown.
  language_.reset();
  static constexpr std::string_view kWarning =
      "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
  if (flags_.verbose) {
    WriteLine(kWarning);
    clock_.Sleep(1000);
  }
  WriteLog(kWarning);
}

// ---- log ----

void Runtime::WriteLog(std::string_view text) { log_->WriteLog(*this, text); }

// Put together anew for each entry, so a changed log file, node number or language applies from
// the next line on.
LogTarget Runtime::log_target() const {
  LogTarget target;
  target.file_name = log_file_name_;
  target.default_name = program_dir_ + kDefaultLogFileName;
  target.node = node_number_;
  target.style = config_.LogStyle;
  target.months = MonthNamesOf([this](int n) { return LanguageText(n); });
  return target;
}

// The qualified name picks the free function, which the member of the same name would hide. Its
// result is dropped, so a log that cannot be written does not stop the door.
void Runtime::WriteLogLine(std::string_view text) {
  (void)doorrt::WriteLog(clock_, log_target(), text);
}

} // namespace zevano::doorrt
