#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/short_text.h"

namespace zevano::rafiles {

using records::ShortText;

// The programs read the first 6331 bytes of CONFIG.RA as one block.
inline constexpr std::size_t kConfigRaSize = 6331;

// A FidoNet address: zone, net, node, point.
struct NetAddress {
  std::uint16_t Zone = 0;
  std::uint16_t Net = 0;
  std::uint16_t Node = 0;
  std::uint16_t Point = 0;
  friend bool operator==(const NetAddress &, const NetAddress &) = default;
};

// The fields of CONFIG.RA that the door and the utility use. Everything else in the block
// belongs to RemoteAccess and is neither interpreted nor changed.
struct ConfigRa {
  static constexpr std::size_t kSize = kConfigRaSize;
  static constexpr std::size_t kSysopCommandCount = 10;

  std::uint16_t Version = 0;               // configuration record version, e.g. 0x0250
  std::array<ShortText<5>, 7> PagingStart; // "hh:mm", one per day of the week, file order
  std::array<ShortText<5>, 7> PagingEnd;   // "hh:mm"
  ShortText<60> TextPath;                  // text files directory
  ShortText<60> MsgBasePath;               // holds USERS.BBS and the Hudson message base
  ShortText<60> SystemPath;                // holds LASTCALL.BBS
  NetAddress Address;                      // the BBS's main network address
  ShortText<30> BbsName;
  ShortText<60> LogFileName;
  std::uint8_t DirectVideo = 0;
  std::uint8_t SnowCheck = 0;
  std::uint8_t StatusLineFore = 0;
  std::uint8_t StatusLineBack = 0;
  std::uint8_t ChatRequestFore = 0;
  std::uint8_t ChatRequestBack = 0;
  std::uint8_t MultiLine = 0; // nonzero: a multi-line system
  std::uint8_t LogStyle = 0;
  std::array<ShortText<60>, kSysopCommandCount> SysopCommands;
  ShortText<60> NodeFilesDir; // directory of the node files

  // Decodes the fields from the block; bytes missing behind a short `in` read as zero (the
  // door reads "up to 6331 bytes" into a zeroed buffer).
  [[nodiscard]] static ConfigRa Decode(std::span<const std::uint8_t> in);
  // Writes the fields into `out` (at least kSize bytes) and leaves every other byte as it is;
  // a text field whose value is unchanged keeps its bytes, so Decode then Encode changes nothing.
  void Encode(std::span<std::uint8_t> out) const;

  friend bool operator==(const ConfigRa &, const ConfigRa &) = default;
};

// Field offsets, for tests and tools that patch single bytes.
namespace config_ra_offset {
inline constexpr std::size_t kVersion = 0;
inline constexpr std::size_t kPagingStart = 595;
inline constexpr std::size_t kPagingEnd = 637;
inline constexpr std::size_t kTextPath = 812;
inline constexpr std::size_t kMsgBasePath = 995;
inline constexpr std::size_t kSystemPath = 1056;
inline constexpr std::size_t kAddress = 1178;
inline constexpr std::size_t kBbsName = 1258;
inline constexpr std::size_t kLogFileName = 1410;
inline constexpr std::size_t kDirectVideo = 1475;
inline constexpr std::size_t kSnowCheck = 1476;
inline constexpr std::size_t kStatusLineFore = 1524;
inline constexpr std::size_t kStatusLineBack = 1525;
inline constexpr std::size_t kChatRequestFore = 1528;
inline constexpr std::size_t kChatRequestBack = 1529;
inline constexpr std::size_t kMultiLine = 1538;
inline constexpr std::size_t kLogStyle = 1547;
inline constexpr std::size_t kSysopCommands = 1552;
inline constexpr std::size_t kSysopCommandStep = 61;
inline constexpr std::size_t kNodeFilesDir = 3027;
} // namespace config_ra_offset

// A CONFIG.RA directory text as the utility uses it: a backslash is appended unless the text
// already ends in a directory separator or already holds the 60 characters the field allows;
// an empty text becomes a single backslash. A native path (with '/' and no '\') gets '/'.
[[nodiscard]] std::string RaDirWithBackslash(std::string_view dir);

} // namespace zevano::rafiles
