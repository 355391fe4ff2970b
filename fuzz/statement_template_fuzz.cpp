// The statement template expander over arbitrary templates: the first line is the caller's
// name, the others the template. Every output line (other than the call listing's) holds at
// most 78 characters and ends in CR LF, the listing comes once per keyword, and the message
// blocks carry the text whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/caller_record.h"
#include "util/statements.h"

using namespace zevano;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= bytes.size() && lines.size() < 2000) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    lines.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  records::CallerRecord user;
  user.UserName = records::ShortText<35>(lines.front());
  user.AreaCode = records::ShortText<10>("0221");
  lines.erase(lines.begin());

  const util::StatementContext context{"01.03", "31.03", "Der %VON% Sysop", "Box %BIS%"};
  const std::string listing = "<LISTE>\r\n";
  std::size_t listings = 0;
  const std::string text = util::ExpandStatement(lines, user, context, [&](std::string &out) {
    out += listing;
    ++listings;
  });

  // Output lines: at most 78 characters each, the listing's lines aside.
  std::size_t pos = 0;
  std::size_t listed = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos)
      __builtin_trap(); // every line ends with CR LF
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    if (line == "<LISTE>") {
      ++listed;
    } else if (line.size() > util::kStatementWidth) {
      __builtin_trap();
    }
    pos = end + 2;
  }
  if (listed != listings)
    __builtin_trap();

  // The blocks hold the kludge line and the text, every block but the last 255 characters.
  const std::vector<std::string> blocks = util::MessageBlocks(text);
  std::string joined;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].size() > util::kMessageBlockSize)
      __builtin_trap();
    if (i + 1 < blocks.size() && blocks[i].size() != util::kMessageBlockSize)
      __builtin_trap();
    joined += blocks[i];
  }
  if (joined != std::string(util::kPidKludge) + text)
    __builtin_trap();
  return 0;
}
