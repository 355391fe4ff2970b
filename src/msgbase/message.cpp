/*
 * Stateless helpers around posting: one cuts text into storage blocks, the others turn a
 * PostResult into a line for people or into the decision whether further posts are pointless.
 */
#include "msgbase/message.h"

#include "platform/dos_error.h"
#include "platform/file.h"

namespace zevano::msgbase {

std::vector<std::string> SplitTextBlocks(std::string_view text) {
  constexpr std::size_t kBlock = 255;
  std::vector<std::string> blocks;
  blocks.reserve(text.size() / kBlock + 1);
  // The body runs before the test, which is what gives an empty text its one block. 600 bytes give
  // 255, 255 and 90; 510 give two blocks and no empty third.
  do {
    const std::size_t n = std::min(kBlock, text.size());
    blocks.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  } while (!text.empty());
  return blocks;
}

std::string DescribeFailure(const PostResult &result) {
  switch (result.status) {
  case PostStatus::kPosted:
    return "OK";
  case PostStatus::kInvalidBoard:
    return "Hudson-Brett " + std::to_string(result.board) + " ungueltig (erlaubt 1 bis 200)";
  case PostStatus::kBaseFull:
    return "Hudson-Messagebase voll (" + result.file + ")";
  case PostStatus::kFileError:
    break;
  }
  std::string text = "Fehler " + std::to_string(result.error);
  if (!result.file.empty())
    text += " bei " + result.file;
  return text;
}

bool RefusesWrites(const PostResult &result) {
  if (result.status == PostStatus::kBaseFull)
    return true;
  if (result.status != PostStatus::kFileError)
    return false;
  if (result.error == platform::dos_error::kDiskWrite)
    return true;
  // Access denied alone does not settle it, so the file itself is asked; without a file name the
  // answer is false.
  return result.error == platform::dos_error::kAccessDenied && !result.file.empty() &&
         platform::WritesRefused(result.file);
}

} // namespace zevano::msgbase
