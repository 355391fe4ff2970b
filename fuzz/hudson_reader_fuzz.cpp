// Feeds arbitrary bytes to the Hudson base reader as its five files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "msgbase/hudson_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zevano::msgbase;
  std::span<const std::uint8_t> in(data, size);
  // The first five bytes choose how the rest is cut into MSGINFO, MSGIDX, MSGTOIDX, MSGHDR and
  // MSGTXT; lengths are scaled by record sizes so that whole records occur often.
  if (in.size() < 5)
    return 0;
  const std::size_t scale[5] = {kMsgInfoSize / 4, kMsgIdxSize, kMsgToIdxSize, kMsgHdrSize / 2,
                                kMsgTxtSize / 2};
  std::span<const std::uint8_t> rest = in.subspan(5);
  std::span<const std::uint8_t> parts[5];
  for (int i = 0; i < 5; ++i) {
    const std::size_t want = static_cast<std::size_t>(in[i]) * scale[i] / 16;
    const std::size_t n = i == 4 ? rest.size() : (want < rest.size() ? want : rest.size());
    parts[i] = rest.subspan(0, n);
    rest = rest.subspan(n);
  }
  const HudsonBaseContents c = ParseHudsonBase({parts[0], parts[1], parts[2], parts[3], parts[4]});
  std::size_t total = 0;
  for (const HudsonMessage &m : c.messages)
    total += m.text.size();
  // Touch what was read, so that none of it is optimised away.
  return total == static_cast<std::size_t>(-1) ? -1 : 0;
}
