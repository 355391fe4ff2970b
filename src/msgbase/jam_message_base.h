#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace zevano::msgbase {

struct MessageProbe;
struct JamBaseHeader;
struct JamFixedHeader;

inline constexpr int kJamMailLocal = 0;
inline constexpr int kJamMailEcho = 1;
inline constexpr int kJamMailNet = 2;

// Result of an operation that could not get its memory.
inline constexpr int kJamErrorNoMemory = 500;

// Writes messages into a JAM message base B (B.jhr header file, B.jdt texts, B.jdx index,
// B.jlr last-read file). Results are file error numbers, 0 = success; every failure is also
// kept as LastError. One object serves one base; it owns the files it opens.
class JamMessageBase {
public:
  static constexpr std::size_t kMaxBasePath = 124;
  static constexpr std::size_t kMaxName = 65;
  static constexpr std::size_t kMaxSubject = 100;
  static constexpr std::size_t kSubfieldRoom = 4000;
  static constexpr std::size_t kTextBufferSize = 4000;
  static constexpr std::size_t kCopyPiece = 4001;
  // The header lock is tried this often, 100 ms apart.
  static constexpr int kLockAttempts = 150;
  static constexpr std::uint32_t kLockRetryMs = 100;

  // The clock gives the dates of the base and its messages and times the waits for locks.
  explicit JamMessageBase(platform::Clock &clock);
  ~JamMessageBase();
  JamMessageBase(const JamMessageBase &) = delete;
  JamMessageBase &operator=(const JamMessageBase &) = delete;

  // False when the buffers could not be allocated; every operation then fails with 500.
  [[nodiscard]] bool IsValid() const noexcept { return buffers_ != nullptr; }

  // B := the first 124 characters.
  void SetBasePath(std::string_view path);
  [[nodiscard]] const std::string &BasePath() const noexcept { return base_path_; }
  // Where the temporary file of long texts is made; empty (the default) = current directory.
  void SetTempDir(std::string_view dir);
  // Whether B.jhr exists.
  [[nodiscard]] bool BaseExists() const;
  // Whether the base needs no CreateBase. A creation cut short (a full disk, a kill) leaves a
  // base without messages whose B.jhr is empty, or holds just the base header while B.jdt or
  // B.jdx is missing. A base with messages counts as complete however it is damaged: it is
  // left as it is.
  [[nodiscard]] bool BaseComplete() const;
  // Creates the base: a new header in B.jhr (an existing base header is never overwritten),
  // and B.jlr, B.jdt, B.jdx where missing.
  [[nodiscard]] int CreateBase();
  // Opens B.jhr, B.jdt and B.jdx for reading and writing, shared; creates a missing B.jlr,
  // without which readers refuse the base.
  [[nodiscard]] int OpenBase();
  [[nodiscard]] int CloseBase();

  void SetMailType(int mail_type);
  void StartMessage();
  // Starts a message and sets every header field and the text of one outgoing message, as both
  // writers post it: private, local, unread, the date and time of `now`.
  void StartOutgoing(const OutgoingMessage &m, const platform::DateTime &now);
  void SetSender(std::string_view name);
  void SetRecipient(std::string_view name);
  void SetSubject(std::string_view subject);
  void SetDate(std::string_view date); // "mm-dd-yy"
  void SetTime(std::string_view time); // "hh:mm"
  void SetReplyTo(std::uint32_t number);
  void SetFirstReply(std::uint32_t number);
  void SetCost(std::uint32_t cost);
  void SetLocal(bool on);
  void SetPrivate(bool on);
  void SetRead(bool on);
  void SetCrash(bool on);
  void SetSent(bool on);
  void SetOrigin(const NetAddress &address);
  void SetDestination(const NetAddress &address);
  void AddText(std::string_view text);
  void AddChar(char c);
  // Appends text, header and index record (in that order, so that an index entry never points
  // at a header or text not yet written) under the base header lock and updates the counters.
  // 5 when the lock cannot be had; a failed write is undone as far as it can be.
  [[nodiscard]] int WriteMessage();

  [[nodiscard]] bool LockBase();
  [[nodiscard]] bool UnlockBase();

  // While gathering (and the lock is held by LockBase), WriteMessage numbers each message and
  // counts it in the base header as above but keeps its text, index record and header in
  // memory; WriteGathered then appends all of them with one write per file. A failed
  // WriteGathered takes back what it appended and the base header's counters: none of the
  // gathered messages is written. Giving the lock back writes what is gathered first.
  void SetGathering(bool on) noexcept { gathering_ = on; }
  [[nodiscard]] int WriteGathered();
  // What is gathered: the three files' lengths and the base header's counts before and after
  // it, for RecoverBatches.
  [[nodiscard]] std::vector<std::uint8_t> GatheredState() const;
  // Forgets what is gathered: the base header's copy goes back to what is on disk.
  void DiscardGathered() noexcept;
  // With the base open: takes a batch cut short (the last of `batches`, when the base
  // header's counts are still as before it and the files hold no more than it would have
  // added) back out of the files, then finds the probe's messages indexed since the first of
  // them. Under the base header's lock.
  [[nodiscard]] int RecoverBatches(std::span<const std::vector<std::uint8_t>> batches,
                                   const MessageProbe &probe, std::vector<std::string> &found);

  [[nodiscard]] int LastError() const noexcept { return last_error_; }
  // The file of the last error.
  [[nodiscard]] const std::string &LastErrorFile() const noexcept { return last_error_file_; }
  // The number the last written message got.
  [[nodiscard]] std::uint32_t LastMessageNumber() const noexcept { return last_number_; }
  [[nodiscard]] std::uint32_t TextLength() const noexcept { return text_length_; }
  [[nodiscard]] bool UsesTempFile() const noexcept { return temp_.IsOpen(); }

private:
  // StartMessage without the date and time.
  void ClearMessage();
  struct Buffers;
  int Fail(int error, const std::string &file);
  [[nodiscard]] std::string PathOf(const char *ext) const;
  int MoveTextToTemp();
  int CreateTempFile();
  void DropTempFile();
  int WriteText(std::uint64_t offset);
  int Put(platform::File &file, std::vector<std::uint8_t> &gathered, std::uint64_t offset,
          std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool Gathered() const noexcept { return !gathered_jdx_.empty(); }
  // The steps of WriteMessage.
  struct Append;
  int ReadyToWrite();
  [[nodiscard]] JamFixedHeader NewFixedHeader() const;
  Append BeginAppend();
  int CheckRoom(Append &append) const;
  int AppendMessage(JamFixedHeader &fixed, const JamBaseHeader &base, Append &append);
  std::size_t EncodeHeader(JamFixedHeader &fixed);
  void CountMessage(const JamFixedHeader &fixed, const JamBaseHeader &base, const Append &append);
  void TakeBackMessage(const Append &append);
  void SetAttribute(std::uint32_t bit, bool on);

  platform::Clock &clock_;
  std::unique_ptr<Buffers> buffers_;
  std::string base_path_;
  std::string temp_dir_;
  platform::File jhr_, jdt_, jdx_;
  int mail_type_ = kJamMailLocal;
  NetAddress origin_, destination_;
  std::string sender_, recipient_, subject_, date_, time_;
  std::uint32_t attributes_ = 0;
  std::uint32_t reply_to_ = 0, first_reply_ = 0, cost_ = 0;
  std::uint32_t text_length_ = 0;
  std::uint32_t moved_ = 0;
  platform::File temp_;
  std::string temp_path_;
  int text_error_ = 0; // a failure while buffering text, reported by WriteMessage
  std::string text_error_file_;
  bool line_open_ = false;
  std::uint32_t lock_count_ = 0;
  // The lengths of B.jdt, B.jdx and B.jhr, known while the lock is held since they were read:
  // under the lock no other writer appends, so messages written in one holding need not ask.
  bool sizes_known_ = false;
  std::int64_t jdt_size_ = 0, jdx_size_ = 0, jhr_size_ = 0;
  bool gathering_ = false;
  // What is gathered for B.jdt, B.jdx and B.jhr, the lengths they have on disk, and the base
  // header as it was before.
  std::vector<std::uint8_t> gathered_jdt_, gathered_jdx_, gathered_jhr_;
  std::int64_t written_jdt_ = 0, written_jdx_ = 0, written_jhr_ = 0;
  std::vector<std::uint8_t> written_base_header_;
  int last_error_ = 0;
  std::string last_error_file_;
  std::uint32_t last_number_ = 0;
};

// Posts one message the way the monthly statements do: creates the base when it does not
// exist, opens it, writes the message (mail type netmail in a netmail area, local otherwise,
// with both addresses in a netmail area) and closes it. temp_dir as in SetTempDir.
[[nodiscard]] PostResult WriteJamMessage(std::string_view base_path, const OutgoingMessage &message,
                                         std::string_view temp_dir, platform::Clock &clock);

} // namespace zevano::msgbase
