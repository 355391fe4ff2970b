#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace zevano::util {

// One batch of statements announced before it went into the message base: the run's day,
// the base, the writer's record of the base's state and the recipients.
struct StatementIntent {
  std::string day;  // LastStatementDate of the run, "dd.mm.yy"
  std::string base; // the message base, as BaseIdentity names it
  std::vector<std::uint8_t> state;
  std::vector<std::string> recipients;
  friend bool operator==(const StatementIntent &, const StatementIntent &) = default;
};

// One record: a mark, its length, the fields, and a CRC over all of it, so that a record cut
// short by a kill is seen as such.
[[nodiscard]] std::vector<std::uint8_t> EncodeStatementIntent(const StatementIntent &intent);
// The whole records from the front of `bytes`, up to the first that is cut short or damaged.
[[nodiscard]] std::vector<StatementIntent>
DecodeStatementIntents(std::span<const std::uint8_t> bytes);

// The file of intents (ZEVANO.ABR in the program directory), used under the user base's lock:
// a batch's record is appended before the batch is written, and the file is emptied once the
// batch's users have their LastStatementDate. Results are file error numbers.
class StatementIntentFile {
public:
  // Opens the file, creating it when missing.
  [[nodiscard]] int Open(const std::string &path);
  // What an earlier run left: its whole records.
  [[nodiscard]] int ReadAll(std::vector<StatementIntent> &intents);
  [[nodiscard]] int Append(const StatementIntent &intent);
  // Empties the file (when it holds anything).
  [[nodiscard]] int Clear();
  [[nodiscard]] bool Empty() const noexcept { return size_ == 0; }
  // Closes the file and removes it when it is empty.
  [[nodiscard]] int Close();
  [[nodiscard]] const std::string &Path() const noexcept { return path_; }

private:
  platform::File file_;
  std::string path_;
  std::uint64_t size_ = 0;
};

} // namespace zevano::util
