#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message.h"
#include "platform/clock.h"

namespace zevano::msgbase {

// Extensions of the four files of a JAM base (created in lower case, the spelling the JAM
// software on this system opens; an existing base is found in any letter case).
inline constexpr const char *kJamHeaderExt = ".jhr";
inline constexpr const char *kJamTextExt = ".jdt";
inline constexpr const char *kJamIndexExt = ".jdx";
inline constexpr const char *kJamLastReadExt = ".jlr";

inline constexpr std::size_t kJamBaseHeaderSize = 1024;
inline constexpr std::size_t kJamFixedHeaderSize = 76;
inline constexpr std::size_t kJamIndexRecordSize = 8;
inline constexpr std::size_t kJamSubfieldHeaderSize = 8;
inline constexpr std::uint16_t kJamRevision = 1;
inline constexpr std::uint32_t kJamNoCrc = 0xFFFFFFFF;

// Subfield identifiers used here.
inline constexpr std::uint16_t kJamSubOrigAddress = 0;
inline constexpr std::uint16_t kJamSubDestAddress = 1;
inline constexpr std::uint16_t kJamSubSenderName = 2;
inline constexpr std::uint16_t kJamSubReceiverName = 3;
inline constexpr std::uint16_t kJamSubSubject = 6;

// Message attributes.
inline constexpr std::uint32_t kJamAttrLocal = 0x00000001;
inline constexpr std::uint32_t kJamAttrPrivate = 0x00000004;
inline constexpr std::uint32_t kJamAttrRead = 0x00000008;
inline constexpr std::uint32_t kJamAttrSent = 0x00000010;
inline constexpr std::uint32_t kJamAttrCrash = 0x00000100;
inline constexpr std::uint32_t kJamAttrTypeLocal = 0x00800000;
inline constexpr std::uint32_t kJamAttrTypeEcho = 0x01000000;
inline constexpr std::uint32_t kJamAttrTypeNet = 0x02000000;

// The base header at offset 0 of the .jhr file.
struct JamBaseHeader {
  std::uint32_t date_created = 0;
  std::uint32_t mod_counter = 0;
  std::uint32_t active_msgs = 0;
  std::uint32_t password_crc = kJamNoCrc;
  std::uint32_t base_msg_num = 1;
};
// nullopt when fewer than 1024 bytes are given or the signature "JAM\0" is missing.
[[nodiscard]] std::optional<JamBaseHeader> DecodeJamBaseHeader(std::span<const std::uint8_t> b);
// Writes signature and counters; the reserved bytes are left as they are.
void EncodeJamBaseHeader(const JamBaseHeader &h, std::span<std::uint8_t> b);

// The fixed part of a message header.
struct JamFixedHeader {
  std::uint16_t revision = kJamRevision;
  std::uint32_t subfield_len = 0;
  std::uint32_t times_read = 0;
  std::uint32_t msgid_crc = kJamNoCrc;
  std::uint32_t reply_crc = kJamNoCrc;
  std::uint32_t reply_to = 0;
  std::uint32_t first_reply = 0;
  std::uint32_t next_reply = 0;
  std::uint32_t date_written = 0;
  std::uint32_t date_received = 0;
  std::uint32_t date_processed = 0;
  std::uint32_t message_number = 0;
  std::uint32_t attributes = 0;
  std::uint32_t attributes2 = 0;
  std::uint32_t text_offset = 0;
  std::uint32_t text_length = 0;
  std::uint32_t password_crc = kJamNoCrc;
  std::uint32_t cost = 0;
};
// nullopt when fewer than 76 bytes are given or the signature is missing.
[[nodiscard]] std::optional<JamFixedHeader> DecodeJamFixedHeader(std::span<const std::uint8_t> b);
void EncodeJamFixedHeader(const JamFixedHeader &h, std::span<std::uint8_t> b);

struct JamSubfield {
  std::uint16_t id = 0;
  std::string data;
  friend bool operator==(const JamSubfield &, const JamSubfield &) = default;
};
// Appends id, a zero word, the data length and the data.
void AppendJamSubfield(std::vector<std::uint8_t> &out, std::uint16_t id, std::string_view data);
// The subfields in a header's subfield area; stops at the first one that does not fit.
[[nodiscard]] std::vector<JamSubfield> DecodeJamSubfields(std::span<const std::uint8_t> area,
                                                          bool *complete = nullptr);

struct JamIndexRecord {
  std::uint32_t user_crc = 0;
  std::uint32_t header_offset = 0;
};

// The JAM CRC-32 (reflected, polynomial 0xEDB88320, start 0xFFFFFFFF, no final inversion).
[[nodiscard]] std::uint32_t JamCrc32(std::string_view bytes) noexcept;
// The index CRC of a name: A to Z lower-cased first, all other bytes as they are.
[[nodiscard]] std::uint32_t JamNameCrc(std::string_view name) noexcept;

// zone:net/node, and .point when the point is not 0.
[[nodiscard]] std::string JamAddressText(const NetAddress &address);

// Seconds since 1970-01-01 00:00 of a local date and time, counted as JAM does (no time zone).
[[nodiscard]] std::uint32_t JamTimeOf(const platform::DateTime &t) noexcept;
// The same of the texts "mm-dd-yy" and "hh:mm" (seconds 0, years below 80 are 20xx);
// 0 when the texts are no valid date and time.
[[nodiscard]] std::uint32_t JamTimeOfTexts(std::string_view date, std::string_view time) noexcept;

// A base read back (tests, checks), bounded by its files.
struct JamMessage {
  std::uint32_t header_offset = 0;
  JamFixedHeader header;
  std::vector<JamSubfield> subfields;
  std::string text;
  [[nodiscard]] std::string Subfield(std::uint16_t id) const;
};
struct JamBaseContents {
  std::optional<JamBaseHeader> header;
  std::vector<JamIndexRecord> index;
  std::vector<JamMessage> messages;  // in index order; deleted entries left out
  std::vector<std::string> problems; // what did not fit
};
struct JamFileBytes {
  std::span<const std::uint8_t> jhr, jdt, jdx;
};
[[nodiscard]] JamBaseContents ParseJamBase(const JamFileBytes &files);
// Reads base_path.jhr/.jdt/.jdx (each at most 64 MiB; missing ones count as empty).
[[nodiscard]] JamBaseContents ReadJamBase(const std::string &base_path);

} // namespace zevano::msgbase
