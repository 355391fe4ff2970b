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

// The scan code the caller's DEL (7Fh) arrives with: the Backspace key of today's terminals,
// the Delete key of the BBS terminals. The field editor takes it for whichever has something
// to erase: the character before the cursor at the end of the text, the one under it elsewhere.
inline constexpr std::uint8_t kRuboutScan = 0x0E;

// Translates the caller's key that starts with `first` and appends what it stands for to
// `keys` (at most three characters): control keys of the BBS world become the PC's extended
// keys (character 0 and a scan code), the cursor and editing keys of ANSI and VT terminals
// (ESC [ ... and ESC O ...) too. A sequence the door has no key for is read whole and dropped.
// Returns the byte that cut a sequence short (another ESC, a control character): it starts
// the caller's next key.
[[nodiscard]] std::optional<std::uint8_t>
TranslateRemoteKey(std::uint8_t first, RemoteByteSource &source, std::string &keys);

} // namespace zevano::doorrt
