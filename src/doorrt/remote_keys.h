#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zevano::doorrt {

// Where the caller's key bytes come from while one key is translated.
class RemoteByteSource {
public:
  virtual ~RemoteByteSource() = default;
  // The next byte if one arrives within timeout_ms.
  [[nodiscard]] virtual std::optional<std::uint8_t> NextWithin(int timeout_ms) = 0;
  // The next byte, waiting as long as it takes (the door's background checks keep running and
  // may end the program meanwhile, for example when the carrier drops).
  [[nodiscard]] virtual std::uint8_t NextWaiting() = 0;
};

// How long the second byte of a 00h-led extended key may take.
inline constexpr int kExtendedKeyWaitMs = 50;
// A lone ESC is one that nothing follows within 10 waits of 10 ms.
inline constexpr int kLoneEscWaits = 10;
inline constexpr int kLoneEscWaitMs = 10;

// Translates the caller's key that starts with `first` and appends what it stands for to
// `keys` (at most three characters): control keys of the BBS world become the PC's extended
// keys (character 0 and a scan code), ESC [ A..K the cursor keys.
void TranslateRemoteKey(std::uint8_t first, RemoteByteSource &source, std::string &keys);

} // namespace zevano::doorrt
