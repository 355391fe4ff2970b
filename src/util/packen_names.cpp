#include "util/packen_names.h"

#include <cstring>

namespace zevano::util {

NameTable::NameTable(std::size_t expected) {
  std::size_t size = 16;
  while (size < expected * 2)
    size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  filter_.assign(size * 8 / 64, 0);
  filter_mask_ = size * 8 - 1;
  entries_.reserve(expected * kEntrySize);
}

std::uint64_t NameTable::Hash(std::string_view name) noexcept {
  // Eight bytes at a time (the last word filled with zeros), each multiplied in and folded
  // down, so that every byte reaches the low bits the slot is taken from.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
  for (std::size_t at = 0; at < name.size(); at += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, name.data() + at, name.size() - at < 8 ? name.size() - at : 8);
    h = Mix(h, w);
  }
  return Final(h);
}

std::size_t NameTable::SlotOf(std::string_view name, std::uint64_t hash) const noexcept {
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t slot = static_cast<std::size_t>(hash) & mask_;
  for (;;) {
    const Slot &s = slots_[slot];
    if (s.number == 0)
      return slot;
    if (s.tag == tag) {
      const char *entry = entries_.data() + (s.number - 1) * kEntrySize;
      if (static_cast<unsigned char>(entry[0]) == name.size() &&
          std::memcmp(entry + 1, name.data(), name.size()) == 0)
        return slot;
    }
    slot = (slot + 1) & mask_;
  }
}

std::size_t NameTable::Insert(std::string_view name, std::uint64_t hash) {
  name = Cut(name);
  if ((count_ + 1) * 2 > slots_.size()) {
    Grow();
  }
  const std::size_t slot = SlotOf(name, hash);
  if (slots_[slot].number != 0)
    return slots_[slot].number - 1;
  const std::size_t at = entries_.size();
  entries_.resize(at + kEntrySize, '\0');
  entries_[at] = static_cast<char>(name.size());
  std::memcpy(entries_.data() + at + 1, name.data(), name.size());
  ++count_;
  slots_[slot] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(count_)};
  SetFilterBit(hash);
  return count_ - 1;
}

std::optional<std::size_t> NameTable::FindSlot(std::string_view name, std::uint64_t hash) const {
  if (count_ == 0 || name.size() > kMaxName)
    return std::nullopt;
  const Slot &s = slots_[SlotOf(name, hash)];
  if (s.number == 0)
    return std::nullopt;
  return s.number - 1;
}

std::size_t NameTable::LookupSlot(std::string_view name, std::uint64_t hash) const {
  if (count_ == 0 || name.size() > kMaxName)
    return kNotFound;
  const Slot &s = slots_[SlotOf(name, hash)];
  return s.number == 0 ? kNotFound : s.number - 1;
}

std::vector<std::uint8_t> NamePresence::Finish() {
  found_.resize(count_, 0);
  struct Open {
    std::size_t index;
    std::string_view name;
  };
  std::vector<Open> open; // listed names not found in their place
  ForEachListed([&](std::size_t i, std::string_view name) {
    // Offered out of place?
    if (!found_[i] && !(others_.size() > 0 && others_.Find(name)))
      open.push_back({i, name});
    else
      found_[i] = 1;
  });
  if (open.empty())
    return std::move(found_);
  // A name listed twice may have been offered once and found at its other place.
  NameTable rest(open.size());
  std::uint64_t lengths = 0; // a bit for each length of a name in rest
  for (const Open &o : open) {
    rest.Insert(o.name);
    lengths |= std::uint64_t{1} << o.name.size();
  }
  std::vector<std::uint8_t> offered(rest.size(), 0);
  ForEachListed([&](std::size_t j, std::string_view name) {
    if (!found_[j] || (lengths >> name.size() & 1) == 0)
      return;
    if (const std::size_t number = rest.Lookup(name, NameTable::Hash(name));
        number != NameTable::kNotFound)
      offered[number] = 1;
  });
  for (const Open &o : open)
    found_[o.index] = offered[*rest.Find(o.name)];
  return std::move(found_);
}

void NameTable::Grow() {
  const std::size_t size = slots_.size() * 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  filter_.assign(size * 8 / 64, 0);
  filter_mask_ = size * 8 - 1;
  for (std::size_t number = 0; number < count_; ++number) {
    const std::uint64_t hash = Hash(Name(number));
    SetFilterBit(hash);
    std::size_t slot = static_cast<std::size_t>(hash) & mask_;
    while (slots_[slot].number != 0)
      slot = (slot + 1) & mask_;
    slots_[slot] =
        Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(number + 1)};
  }
}

} // namespace zevano::util
