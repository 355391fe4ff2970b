/*
 * Sizes the buffer to the file or to max_bytes, whichever is less, then trims it to what was read;
 * `out` is emptied first, so a failed open leaves nothing old in it.
 */
#include "msgbase/file_bytes.h"

#include <algorithm>

#include "platform/file.h"

namespace zevano::msgbase {

int ReadFileBytesBounded(std::string_view path, std::size_t max_bytes,
                         std::vector<std::uint8_t> &out) {
  out.clear();
  platform::File file;
  if (const int rc = file.Open(path, platform::Access::kReadOnly, platform::Share::kDenyNone))
    return rc;
  const std::int64_t size = file.Size();
  if (size < 0)
    return 100;
  out.resize(std::min<std::size_t>(static_cast<std::size_t>(size), max_bytes));
  std::size_t got = 0;
  const int rc = file.Read(out, got);
  out.resize(got);
  return rc;
}

} // namespace zevano::msgbase
