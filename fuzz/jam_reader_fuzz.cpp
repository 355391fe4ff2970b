// Feeds arbitrary bytes to the JAM base reader as its .jhr, .jdt and .jdx files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "msgbase/jam_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zevano::msgbase;
  std::span<const std::uint8_t> in(data, size);
  // Byte 0 and 1 choose the lengths of the text and index files; the header file takes the rest,
  // behind a valid base header when byte 2 is odd (so that message headers get parsed).
  if (in.size() < 3)
    return 0;
  std::span<const std::uint8_t> rest = in.subspan(3);
  const std::size_t jdt_len =
      std::min<std::size_t>(static_cast<std::size_t>(in[0]) * 4, rest.size());
  const auto jdt = rest.subspan(0, jdt_len);
  rest = rest.subspan(jdt_len);
  const std::size_t jdx_len = std::min<std::size_t>(static_cast<std::size_t>(in[1]), rest.size());
  const auto jdx = rest.subspan(0, jdx_len);
  rest = rest.subspan(jdx_len);
  std::vector<std::uint8_t> jhr;
  if (in[2] & 1) {
    jhr.resize(kJamBaseHeaderSize, 0);
    EncodeJamBaseHeader(JamBaseHeader{}, jhr);
  }
  jhr.insert(jhr.end(), rest.begin(), rest.end());
  const JamBaseContents c = ParseJamBase({jhr, jdt, jdx});
  (void)DecodeJamSubfields(rest);
  std::size_t total = 0;
  for (const JamMessage &m : c.messages)
    total += m.text.size() + m.subfields.size();
  // Touch what was read, so that none of it is optimised away.
  return total == static_cast<std::size_t>(-1) ? -1 : 0;
}
