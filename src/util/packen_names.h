#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
    const std::uint8_t *p = record.data() + 1;
    for (std::size_t at = 0; at < n; at += 8, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (n - at < 8)
        w &= (std::uint64_t{1} << ((n - at) * 8)) - 1; // bytes behind the name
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
    if ((filter_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0)
      return std::nullopt;
    return FindSlot(name, hash);
  }
  [[nodiscard]] bool Contains(std::string_view name) const { return Find(name).has_value(); }
  // Find for hot loops: the number, or kNotFound (a plain number stays in a register).
  static constexpr std::size_t kNotFound = ~std::size_t{0};
  [[nodiscard]] std::size_t Lookup(std::string_view name, std::uint64_t hash) const {
    const std::size_t bit = static_cast<std::size_t>(hash >> 40) & filter_mask_;
    if ((filter_[bit >> 6] & (std::uint64_t{1} << (bit & 63))) == 0)
      return kNotFound;
    return LookupSlot(name, hash);
  }
  // Asks the processor to fetch the slot of a hash ahead of its lookup.
  void Prefetch(std::uint64_t hash) const noexcept {
    __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & mask_]);
  }
  // The same for the name in that slot, once the slot itself has come (after Prefetch).
  void PrefetchName(std::uint64_t hash) const noexcept {
    const Slot &s = slots_[static_cast<std::size_t>(hash) & mask_];
    if (s.number != 0)
      __builtin_prefetch(entries_.data() + (s.number - 1) * kEntrySize);
  }
  [[nodiscard]] std::string_view Name(std::size_t number) const {
    const char *entry = entries_.data() + number * kEntrySize;
    return {entry + 1, static_cast<unsigned char>(entry[0])};
  }
  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }

private:
  static constexpr std::size_t kEntrySize = 1 + kMaxName; // length byte and the characters
  struct Slot {
    std::uint32_t tag = 0;    // the hash's upper half
    std::uint32_t number = 0; // 0 = free, else the name's number + 1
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
  [[nodiscard]] std::size_t LookupSlot(std::string_view name, std::uint64_t hash) const;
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
  std::vector<std::uint64_t> filter_; // a bit per hash value, 8 or more bits per name
  std::size_t filter_mask_ = 0;
};

// The UserName of a record whose first field is a ShortText[35] (CallRecord, CallerRecord and
// RemoteAccess's user record), without copying it.
[[nodiscard]] inline std::string_view RecordName(std::span<const std::uint8_t> record) {
  const std::size_t len = record[0] < 35 ? record[0] : 35;
  return {reinterpret_cast<const char *>(record.data() + 1), len};
}

// Which of a list of names (the callers of ZEVANO.USR, in file order) occur among the names
// of another file (RemoteAccess's user base), offered one by one in that file's order. Both
// files usually list their users in much the same order: an offered name is compared with the
// listed name after the last one found, and with the few after it; only the names it does not
// place go into a hash table, and only listed names not placed that way are looked up at the
// end. The answer is exact whatever the orders; they only decide how fast it comes. The listed
// names are kept one after the other, each its length and its characters (a large user base
// takes some fifteen bytes a name), and gone through in order.
class NamePresence {
public:
  // Room for `expected` names, taken from memory only as names come.
  explicit NamePresence(std::size_t expected = 0) {
    text_.reserve(expected * (1 + NameTable::kMaxName));
  }
  // Lists the next name (cut to 35 characters); all are listed before the first Offer.
  void List(std::string_view name) {
    name = name.substr(0, std::min(name.size(), NameTable::kMaxName));
    text_.push_back(static_cast<char>(name.size()));
    text_.append(name);
    ++count_;
  }
  void Offer(std::string_view name) {
    std::size_t at = cursor_at_;
    for (std::size_t i = cursor_, end = std::min(cursor_ + kLookAhead, count_); i < end; ++i) {
      const std::string_view listed = NameAt(at);
      at += 1 + listed.size();
      if (listed == name) {
        if (found_.empty())
          found_.assign(count_, 0);
        found_[i] = 1;
        cursor_ = i + 1;
        cursor_at_ = at;
        return;
      }
    }
    if (count_ > 0)
      others_.Insert(name);
  }
  // For every listed name in order, whether it was offered (1) or not (0).
  [[nodiscard]] std::vector<std::uint8_t> Finish();
  // Calls visit(i, name) for every listed name (as cut by List) in order.
  template <class Visit> void ForEachListed(Visit visit) const {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const std::string_view name = NameAt(at);
      at += 1 + name.size();
      visit(i, name);
    }
  }

private:
  static constexpr std::size_t kLookAhead = 4;
  [[nodiscard]] std::string_view NameAt(std::size_t at) const {
    return {text_.data() + at + 1, static_cast<unsigned char>(text_[at])};
  }
  std::string text_; // the listed names, each a length byte and its characters
  std::size_t count_ = 0;
  std::vector<std::uint8_t> found_;
  std::size_t cursor_ = 0;    // the listed name after the last one found in its place
  std::size_t cursor_at_ = 0; // where it starts in text_
  NameTable others_;          // offered names that found no listed name in their place
};

} // namespace zevano::util
