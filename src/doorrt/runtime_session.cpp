/*
 * Joins the session code to the running door in both directions. The Runtime calls a
 * RuntimeSession hook, the hook passes the call to session_, and whatever the session then needs
 * comes back to the Runtime through services_. Most of the services are plain forwards; the ones
 * that do work of their own pick descriptors for a child program, repaint the local screen or keep
 * a copy of the user-on record. The hooks are registered in the constructor and cleared in the
 * destructor, so the Runtime has to outlive the session.
 */
#include "doorrt/runtime_session.h"

#include <algorithm>

#include "doorrt/door_log.h"
#include "doorrt/node_files.h"
#include "doorrt/runtime.h"
#include "platform/child_process.h"
#include "platform/line.h"

namespace zevano::doorrt {
namespace {

// Length of one Idle() wait. A loop that does nothing but call Idle goes round about 50 times a
// second if each wait runs its full 20 ms.
constexpr int kIdleSliceMs = 20;

} // namespace

// The span does not own its bytes; a caller that wants to keep the values past later changes has
// to copy them.
std::span<const std::uint8_t> RuntimeServices::ExitInfo() { return rt_.exit_info().Bytes(); }
void RuntimeServices::MoveMinute(int direction) { rt_.MoveMinute(direction); }
void RuntimeServices::SetSecurity(std::uint16_t level) { rt_.SetSecurity(level); }
void RuntimeServices::SetMinutesLeft(std::uint16_t minutes) { rt_.SetMinutesLeft(minutes); }
void RuntimeServices::SetDownloadLimit(std::uint16_t limit) { rt_.SetDownloadLimit(limit); }
void RuntimeServices::ToggleSysopNext() { rt_.ToggleSysopNext(); }
void RuntimeServices::SetStatusMode(std::uint8_t page) { rt_.SetStatusMode(page); }
void RuntimeServices::ClearWantsChat() { rt_.ClearWantsChat(); }
void RuntimeServices::SetUserName(std::string_view name) { rt_.SetUserName(name); }
void RuntimeServices::SetLocation(std::string_view location) { rt_.SetLocation(location); }
void RuntimeServices::SetFlags(const std::array<std::uint8_t, 4> &flags) { rt_.SetFlags(flags); }
std::span<const std::uint8_t> RuntimeServices::BbsConfig() { return rt_.bbs_config(); }
std::span<const std::uint8_t> RuntimeServices::ModemConfig() { return rt_.modem_config(); }
std::uint8_t RuntimeServices::NodeNumber() { return rt_.node_number(); }
std::uint8_t RuntimeServices::ComPort() { return rt_.com_port(); }
bool RuntimeServices::LocalMode() { return rt_.flags().local_mode; }
bool RuntimeServices::DoorStarted() { return rt_.flags().door_started; }
bool RuntimeServices::UserAnsi() { return rt_.flags().user_ansi; }
bool RuntimeServices::UserAvatar() { return rt_.flags().user_avatar; }
std::string RuntimeServices::StartDir() { return rt_.start_dir(); }
std::string RuntimeServices::BbsSysDir() { return rt_.bbs_sys_dir(); }
std::string RuntimeServices::ProgramDir() { return rt_.program_dir(); }
std::string RuntimeServices::LogFileName() { return rt_.log_file_name(); }
std::string RuntimeServices::LanguageName() { return rt_.language_name(); }
std::string RuntimeServices::LanguageTextDir() { return rt_.language_text_dir(); }
std::string RuntimeServices::LanguageText(int n) { return rt_.LanguageText(n); }
platform::Clock &RuntimeServices::Clock() { return rt_.clock(); }

void RuntimeServices::Write(std::string_view text) { rt_.Write(text); }
void RuntimeServices::SendToCaller(std::string_view bytes) { rt_.SendToCaller(bytes); }
void RuntimeServices::SetForeground(std::uint8_t colour) { rt_.SetForeground(colour); }
void RuntimeServices::SetBackground(std::uint8_t colour) { rt_.SetBackground(colour); }
void RuntimeServices::SetHighIntensity() { rt_.SetHighIntensity(); }
void RuntimeServices::SetLowIntensity() { rt_.SetLowIntensity(); }
void RuntimeServices::SetAttribute(std::uint8_t attr) { rt_.SetAttribute(attr); }
std::uint8_t RuntimeServices::CurrentAttribute() { return rt_.attributes().current; }
void RuntimeServices::ClearScreen() { rt_.ClearScreen(); }
void RuntimeServices::ClearToEndOfLine() { rt_.ClearToEndOfLine(); }
void RuntimeServices::MoveCursor(int column, int row) { rt_.MoveCursor(column, row); }
int RuntimeServices::CursorColumn() { return rt_.CursorColumn(); }
int RuntimeServices::CursorRow() { return rt_.CursorRow(); }
void RuntimeServices::RepeatChar(char c, std::uint8_t count) { rt_.RepeatChar(c, count); }
// This flag and the two below come as read and set pairs, so a caller can note the old value,
// change it and put it back. The settings are not counted: one call with false ends what several
// calls with true began.
bool RuntimeServices::LocalOnlyOutput() { return rt_.flags().local_only; }
void RuntimeServices::SetLocalOnlyOutput(bool on) { rt_.SetLocalOnly(on); }
bool RuntimeServices::ClockFrozen() { return rt_.flags().clock_frozen; }
void RuntimeServices::SetClockFrozen(bool on) { rt_.SetClockFrozen(on); }
bool RuntimeServices::StatusLocked() { return rt_.flags().status_locked; }
void RuntimeServices::SetStatusLocked(bool on) { rt_.SetStatusLocked(on); }

bool RuntimeServices::KeyAvailable() { return rt_.KeyAvailable(); }
char RuntimeServices::GetKey() { return rt_.GetKey(); }
bool RuntimeServices::LastKeyRemote() { return rt_.last_key_remote(); }
// The origin travels with the character, so a key put back can still be told apart as the caller's
// or the sysop's.
void RuntimeServices::PushKeyBack(char c, bool remote) { rt_.UngetKey(c, remote); }
void RuntimeServices::FlushKeys() { rt_.FlushKeys(); }

platform::LocalKey RuntimeServices::ReadLocalKey() { return rt_.ReadLocalKeyWaiting(); }

void RuntimeServices::Idle() { rt_.IdleWait(kIdleSliceMs); }

bool RuntimeServices::Carrier() { return rt_.Carrier(); }
bool RuntimeServices::OutputSent() { return rt_.OutputSent(); }
void RuntimeServices::WaitOutputSent() { rt_.WaitOutputSent(); }
void RuntimeServices::PurgeOutput() { rt_.PurgeOutput(); }
void RuntimeServices::SetDtr(bool raise) { rt_.SetDtr(raise); }

// The caller's line stays open while a child program runs: the child reads and writes it
// itself (as a DOS program did through the FOSSIL driver's port).
void RuntimeServices::SuspendLine(bool /*keep_line*/) { rt_.WaitOutputSent(); }
// Nothing to undo: SuspendLine only waits for pending output and leaves the line open.
void RuntimeServices::ResumeLine() {}
// Gives a child the caller's line as input and output. With the line on descriptor 7 the result is
// {7, 7, -1}: standard error is not pointed at the line, so error text is not mixed into what the
// caller sees by this choice.
platform::ChildStdio RuntimeServices::ChildStdio() {
  const int fd = rt_.CallerLineDescriptor();
  // No line, or a caller on standard input and output, who reaches the child there already.
  if (fd <= 0)
    return {};
  return {fd, fd, -1};
}

// Picks the descriptors for a child that talks to the sysop. An empty result means there is no
// usable local terminal. After a success the caller must hand the same value to EndSysopStdio, or
// a duplicated descriptor stays open.
std::optional<platform::ChildStdio> RuntimeServices::BeginSysopStdio() {
  const int fd = rt_.LocalTerminalDescriptor();
  if (fd < 0)
    return std::nullopt;
  // A terminal on standard input and output: its output side takes standard error too, which
  // may be a log file or the caller's line.
  if (fd == 0)
    return platform::ChildStdio{0, 1, 1};
  // The terminal itself is closed while the child runs: the child gets a copy.
  const int copy = platform::DuplicateDescriptor(fd);
  // A failed duplication is reported like a missing terminal, and there is nothing to close.
  if (copy < 0)
    return std::nullopt;
  // One descriptor serves the child's three streams, which is why closing it once is enough.
  return platform::ChildStdio::All(copy);
}
void RuntimeServices::EndSysopStdio(const platform::ChildStdio &stdio) {
  // For {0, 1, 1} the input is 0, so nothing is closed and the door keeps its own standard
  // streams. A copy such as 9 lies above the three standard numbers and is closed here.
  if (stdio.in > 2)
    platform::CloseDescriptor(stdio.in);
}
void RuntimeServices::DiscardCallerKeys() { rt_.DiscardRemoteKeys(); }
// Descriptor 0 counts as present here, because the local terminal may be standard input; only a
// negative value means none.
bool RuntimeServices::SysopTerminalPresent() { return rt_.LocalTerminalDescriptor() >= 0; }

platform::ScreenCells RuntimeServices::SaveScreen() { return rt_.screen().Cells(); }
// Writes the saved cells back one at a time, each with its own attribute, through the local-screen
// call. Cursor and current attribute are not arguments here; RedrawScreen takes them as well.
void RuntimeServices::RestoreScreen(const platform::ScreenCells &cells) {
  for (int row = 1; row <= platform::kScreenRows; ++row)
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      // Rows and columns count from 1 but the cells lie row by row from 0. With 80 columns, row 2
      // and column 3 would give 1 * 80 + 3 - 1 = 82.
      const platform::ScreenCell &cell =
          cells[static_cast<std::size_t>((row - 1) * platform::kScreenColumns + column - 1)];
      // The string is built with a length of 1, so even a cell holding a zero byte is written as
      // one character.
      rt_.WriteLocalAt(column, row, std::string(1, static_cast<char>(cell.ch)), cell.attr);
    }
  // One render after the loops shows the finished screen instead of painting after every cell.
  rt_.RenderLocal();
}
void RuntimeServices::RedrawScreen(const platform::ScreenCells &cells, int column, int row,
                                   std::uint8_t attr) {
  rt_.RedrawScreen(cells, column, row, attr);
}
void RuntimeServices::ClearLocalScreen() {
  rt_.ClearLocalScreen();
  rt_.RenderLocal();
}
// Takes the row first, while WriteLocalAt takes the column first, hence the swapped arguments.
// Each call renders, so the text appears at once.
void RuntimeServices::PutLocalText(int row, int column, std::string_view text, std::uint8_t attr) {
  rt_.WriteLocalAt(column, row, text, attr);
  rt_.RenderLocal();
}
void RuntimeServices::SetWindowBottom(int bottom) { rt_.SetWindowBottom(bottom); }
void RuntimeServices::SuspendLocalTerminal() { rt_.ReleaseLocalTerminal(); }
void RuntimeServices::ResumeLocalTerminal() { rt_.ReclaimLocalTerminal(); }

void RuntimeServices::SaveExitInfo() { rt_.SaveExitInfo(); }
void RuntimeServices::LoadExitInfo() { rt_.LoadExitInfo(); }
// Returns false and leaves both outputs untouched when the Runtime has no user-on index. Otherwise
// record views useron_, which stays valid as long as this object, and writes through it are seen
// by later calls.
bool RuntimeServices::UserOnRecord(std::size_t &index, std::span<std::uint8_t> &record) {
  const auto found = rt_.useron_index();
  if (!found)
    return false;
  // The bytes are copied on the first success only. Copying again would overwrite changes made
  // through an earlier span; the price is that later changes in the Runtime's record do not show
  // up here.
  if (!useron_copied_) {
    const auto bytes = rt_.useron_record();
    // The smaller size bounds the copy. A source shorter than the buffer leaves the rest at the
    // zeros it was initialised with.
    std::copy_n(bytes.begin(), std::min(bytes.size(), useron_.size()), useron_.begin());
    useron_copied_ = true;
  }
  // Unlike the record bytes, the index is taken afresh on every call.
  index = *found;
  record = useron_;
  return true;
}

// The hooks are set in the body, after services_ and session_ are built, so a callback finds a
// complete session.
RuntimeSession::RuntimeSession(Runtime &rt) : rt_(rt), services_(rt), session_(services_) {
  rt_.SetCodeStage(this);
  rt_.SetPollHooks(this);
  rt_.SetLogHooks(this);
}

// Runs before the members are destroyed, so the Runtime loses its pointers while they are still
// valid. It clears the hooks without checking whose they are, so attach one session to a Runtime
// at a time.
RuntimeSession::~RuntimeSession() {
  rt_.SetCodeStage(nullptr);
  rt_.SetPollHooks(nullptr);
  rt_.SetLogHooks(nullptr);
}

void RuntimeSession::BeginChunk(Runtime &, std::string_view chunk) { session_.BeginChunk(chunk); }
bool RuntimeSession::SuppressByte(Runtime &) { return session_.SuppressOutputByte(); }
// Appends to out and keeps what is already there. One character need not give one byte: the code
// `f14: ends up as the colour sequence ESC[1;33m.
void RuntimeSession::Expand(Runtime &, char c, std::string &out) {
  out += session_.InterpretChar(c);
}
bool RuntimeSession::CodesEnabled() const { return session_.codes.BacktickCodes(); }
bool RuntimeSession::HoldsCode() const { return session_.codes.Collecting(); }

// The default keys are installed before key handling is switched on, so the handler does not run
// with an empty set.
void RuntimeSession::Init(Runtime &) {
  session_.keys.InstallDefaults();
  session_.keys.SetEnabled(true);
  session_.time.SetIdleCounting(true);
}
void RuntimeSession::InstallDefaultHooks(Runtime &) { session_.time.InstallDefaultHooks(); }
void RuntimeSession::PeriodicCheck(Runtime &) { session_.PeriodicCheck(); }
bool RuntimeSession::LocalExtendedKey(Runtime &, std::uint8_t scan) {
  return session_.LocalExtendedKey(scan);
}
void RuntimeSession::IdleWatch(Runtime &, bool keys_pending) { session_.AfterPoll(keys_pending); }
// The Runtime's page 0 means no status line and is translated to kOff; other pages, such as 9, go
// through unchanged.
void RuntimeSession::DrawStatusLine(Runtime &, int page) {
  session_.status.Draw(page == 0 ? StatusLine::kOff : page);
}
void RuntimeSession::StatusLineOff(Runtime &) { session_.status.Hide(); }

// The qualified name is needed: inside this class a bare WriteLog finds the member, not the free
// function. The result is dropped, so the hook gives the Runtime no sign of how the write went.
void RuntimeSession::WriteLog(Runtime &, std::string_view text) {
  (void)doorrt::WriteLog(services_, text);
}
void RuntimeSession::SetUserActivity(Runtime &, std::string_view text) {
  doorrt::SetUserActivity(services_, text);
}
// Pending node messages are delivered from here, which puts them on the freshly cleared screen
// rather than under old text.
void RuntimeSession::AfterClearScreen(Runtime &) { session_.AfterClearScreen(); }
void RuntimeSession::AtExit(Runtime &) { DeleteActivityFile(services_); }

} // namespace zevano::doorrt
