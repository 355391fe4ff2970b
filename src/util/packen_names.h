#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zevano::util {

// A set of caller names (compared exactly: same length, same bytes; at most 35 characters, as
// the records hold them) with a number for each, for looking up the name of every record of a
// large file: open addressing over a flat table whose slots carry part of the hash, the names
// kept in fixed-size entries one after the other; no allocation per lookup, one or two cache
// misses, and a prefetch for walks over many records.
class NameTable {
 public:
  static constexpr std::size_t kMaxName = 35;

  explicit NameTable(std::size_t expected = 16);

  [[nodiscard]] static std::uint64_t Hash(std::string_view name) noexcept;
  // Hash(RecordName(record)) of a record whose first field is a ShortText[35], read straight
  // from the record's bytes (which must be at least 41 long).
  [[nodiscard]] static std::uint64_t RecordHash(std::span<const std::uint8_t> record) noexcept {
    const std::size_t n = record[0] < kMaxName ? record[0] : kMaxName;
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    const std::uint8_t* p = record.data() + 1;
    for (std::size_t at = 0; at < n; at += 8, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (n - at < 8) w &= (std::uint64_t{1} << ((n - at) * 8)) - 1;  // bytes behind the name
      h = Mix(h, w);
    }
    return Final(h);
  }
  // The name's number (0, 1, ... in the order of first insertion); inserts it when new. Longer
  // names are cut to 35 characters.
  std::size_t Insert(std::string_view name) { return Insert(Cut(name), Hash(Cut(name))); }
  std::size_t Insert(std::string_view name, std::uint64_t hash);
  // The name's number, or nothing.
  [[nodiscard]] std::optional<std::size_t> Find(std::string_view name) const {
    return Find(name, Hash(name));
  }
  [[nodiscard]] std::optional<std::size_t> Find(std::string_view name, std::uint64_t hash) const {
    // Most names looked up in a small table are not in it: one bit of the filter tells.
    const std::size_t bit = static_cast<std::size_t>(hash >> 40) & filter_mask_;
    if ((filter_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0) return std::nullopt;
    return FindSlot(name, hash);
  }
  [[nodiscard]] bool Contains(std::string_view name) const { return Find(name).has_value(); }
  // Asks the processor to fetch the slot of a hash ahead of its lookup.
  void Prefetch(std::uint64_t hash) const noexcept {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & mask_]);
  }
  [[nodiscard]] std::string_view Name(std::size_t number) const {
    const char* entry = entries_.data() + number * kEntrySize;
    return {entry + 1, static_cast<unsigned char>(entry[0])};
  }
  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }

 private:
  static constexpr std::size_t kEntrySize = 1 + kMaxName;  // length byte and the characters
  struct Slot {
    std::uint32_t tag = 0;     // the hash's upper half
    std::uint32_t number = 0;  // 0 = free, else the name's number + 1
  };
  static std::uint64_t Mix(std::uint64_t h, std::uint64_t w) noexcept {
    h = (h ^ w) * 0xC2B2AE3D27D4EB4FULL;
    return h ^ (h >> 31);
  }
  static std::uint64_t Final(std::uint64_t h) noexcept {
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
  }
  static std::string_view Cut(std::string_view name) noexcept {
    return name.substr(0, name.size() < kMaxName ? name.size() : kMaxName);
  }
  [[nodiscard]] std::optional<std::size_t> FindSlot(std::string_view name,
                                                   std::uint64_t hash) const;
  void SetFilterBit(std::uint64_t hash) noexcept {
    const std::size_t bit = static_cast<std::size_t>(hash >> 40) & filter_mask_;
    filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  // The slot holding the name, or the free slot where it would go.
  [[nodiscard]] std::size_t SlotOf(std::string_view name, std::uint64_t hash) const noexcept;
  void Grow();

  std::string entries_;
  std::size_t count_ = 0;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> filter_;  // a bit per hash value, 8 or more bits per name
  std::size_t filter_mask_ = 0;
};

// The UserName of a record whose first field is a ShortText[35] (CallRecord, CallerRecord and
// RemoteAccess's user record), without copying it.
[[nodiscard]] inline std::string_view RecordName(std::span<const std::uint8_t> record) {
  const std::size_t len = record[0] < 35 ? record[0] : 35;
  return {reinterpret_cast<const char*>(record.data() + 1), len};
}

}  // namespace zevano::util
