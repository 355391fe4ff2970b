// Key translation from both sides over any bytes: the caller's keys (00h-led keys, ESC
// sequences cut off, arriving late or cut short by the next key, control keys) and the local
// terminal's (escape sequences, UTF-8, a held ESC). Every key gives at most three characters, so
// the key buffers' 250 + 3 never pass their 255.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "doorrt/remote_keys.h"
#include "platform/local_terminal.h"

namespace {

// Bytes of the input; a byte with the top two bits set to 11 says "nothing arrives now".
struct Source final : zevano::doorrt::RemoteByteSource {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t pos = 0;
  std::optional<std::uint8_t> NextWithin(int) override {
    if (pos >= size)
      return std::nullopt;
    if ((data[pos] & 0xC0) == 0xC0 && (data[pos] & 1)) {
      ++pos;
      return std::nullopt;
    }
    return data[pos++];
  }
  std::uint8_t NextWaiting() override { return pos < size ? data[pos++] : 'A'; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Source src;
  src.data = data;
  src.size = size;
  std::string keys;
  std::optional<std::uint8_t> next;
  while (next || src.pos < size) {
    const std::size_t before = keys.size();
    const std::uint8_t first = next ? *next : data[src.pos++];
    next = zevano::doorrt::TranslateRemoteKey(first, src, keys);
    if (keys.size() - before > 3)
      __builtin_trap();
    if (keys.size() >= 250)
      keys.clear(); // the door takes them
  }

  zevano::platform::KeyDecoder decoder(50);
  std::uint64_t now = 0;
  std::size_t i = 0;
  while (i < size) {
    // Feed in pieces; the piece length and the time passing come from the data.
    const std::size_t n = std::min<std::size_t>(size - i, (data[i] & 7) + 1);
    decoder.Feed(std::string_view(reinterpret_cast<const char *>(data + i), n), now);
    i += n;
    now += data[i - 1] & 0x3F;
    for (int k = 0; k < 64; ++k) {
      const auto key = decoder.Next(now);
      if (!key)
        break;
      if (key->ch == 0 && key->scan == 0)
        __builtin_trap();
    }
  }
  now += 1000;
  while (decoder.Next(now)) {
  }
  if (decoder.PendingMs(now) != -1)
    __builtin_trap();
  return 0;
}
