#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/file_names.h"

namespace zevano::msgbase {

// The five files of a Hudson message base and their record sizes.
inline constexpr const char *kMsgInfoName = records::kMsgInfoFileName;
inline constexpr const char *kMsgIdxName = records::kMsgIdxFileName;
inline constexpr const char *kMsgToIdxName = records::kMsgToIdxFileName;
inline constexpr const char *kMsgTxtName = records::kMsgTxtFileName;
inline constexpr const char *kMsgHdrName = records::kMsgHdrFileName;
inline constexpr std::size_t kMsgInfoSize = 406;
inline constexpr std::size_t kMsgIdxSize = 3;
inline constexpr std::size_t kMsgToIdxSize = 36;
inline constexpr std::size_t kMsgTxtSize = 256;
inline constexpr std::size_t kMsgHdrSize = 187;
inline constexpr std::size_t kTextBlockChars = 255;
inline constexpr int kHudsonBoards = 200;
// RemoteAccess takes no more text blocks than this into MSGTXT.BBS.
inline constexpr std::uint32_t kHudsonBlockLimit = 65525;

inline constexpr std::uint8_t kHudsonAttrNetmail = 0x02;
inline constexpr std::uint8_t kHudsonAttrPrivate = 0x08;
inline constexpr std::uint8_t kHudsonAttrLocal = 0x40;
inline constexpr std::uint8_t kHudsonNetAttrNetmail = 0x02;

// MSGINFO.BBS.
struct HudsonMsgInfo {
  std::uint16_t low_message = 0;
  std::uint16_t high_message = 0;
  std::uint16_t total_messages = 0;
  std::array<std::uint16_t, kHudsonBoards> board_messages{}; // boards 1..200 at index 0..199
};
// nullopt when fewer than kMsgInfoSize bytes are given.
[[nodiscard]] std::optional<HudsonMsgInfo> DecodeMsgInfo(std::span<const std::uint8_t> bytes);
void EncodeMsgInfo(const HudsonMsgInfo &info, std::span<std::uint8_t> record);

// MSGIDX.BBS.
struct HudsonIndexEntry {
  std::uint16_t message_number = 0;
  std::uint8_t board = 0;
};

// One MSGHDR.BBS record.
struct HudsonHeader {
  std::uint16_t message_number = 0;
  std::uint16_t prev_reply = 0;
  std::uint16_t next_reply = 0;
  std::uint16_t times_read = 0;
  std::uint16_t start_block = 0;
  std::uint16_t num_blocks = 0;
  std::uint16_t dest_net = 0;
  std::uint16_t dest_node = 0;
  std::uint16_t orig_net = 0;
  std::uint16_t orig_node = 0;
  std::uint8_t dest_zone = 0;
  std::uint8_t orig_zone = 0;
  std::uint16_t cost = 0;
  std::uint8_t msg_attr = 0;
  std::uint8_t net_attr = 0;
  std::uint8_t board = 0;
  std::string post_time; // ShortText[5]  "hh:mm"
  std::string post_date; // ShortText[8]  "mm-dd-yy"
  std::string who_to;    // ShortText[35]
  std::string who_from;  // ShortText[35]
  std::string subject;   // ShortText[72]
};
// Texts longer than their fields are cut.
void EncodeHudsonHeader(const HudsonHeader &header, std::span<std::uint8_t> record);
// nullopt when fewer than kMsgHdrSize bytes are given.
[[nodiscard]] std::optional<HudsonHeader> DecodeHudsonHeader(std::span<const std::uint8_t> bytes);

// A whole base read back (tests, checks): every record the files hold, bounded by the files.
struct HudsonMessage {
  HudsonHeader header;
  std::string text; // the blocks joined; cut where MSGTXT.BBS ends
};
struct HudsonBaseContents {
  std::optional<HudsonMsgInfo> info;
  std::vector<HudsonIndexEntry> index;
  std::vector<std::string> to_index;
  std::vector<HudsonMessage> messages;
  std::vector<std::string> problems; // what did not fit (short files, blocks out of range)
};
struct HudsonFileBytes {
  std::span<const std::uint8_t> info, idx, to_idx, hdr, txt;
};
[[nodiscard]] HudsonBaseContents ParseHudsonBase(const HudsonFileBytes &files);
// Reads the five files of the directory (missing ones count as empty, each at most 64 MiB).
[[nodiscard]] HudsonBaseContents ReadHudsonBase(const std::string &base_dir);

} // namespace zevano::msgbase
