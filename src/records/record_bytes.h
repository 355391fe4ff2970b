#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "records/short_text.h"

namespace zevano::records {

// The bytes of one record of N bytes: `in`, zero-filled behind when it is shorter. Decoders use
// it so that a short buffer reads like the zeroed rest of a record, never past its end.
template <std::size_t N>
[[nodiscard]] std::array<std::uint8_t, N> PaddedRecord(std::span<const std::uint8_t> in) {
  std::array<std::uint8_t, N> out{};
  std::copy_n(in.begin(), std::min(in.size(), N), out.begin());
  return out;
}

// An encoder handed a buffer smaller than its record is a programming error, not bad input:
// stop at once instead of writing past the buffer.
inline void RequireRecordSpace(std::size_t have, std::size_t need, const char *record) {
  if (have < need) {
    std::fprintf(stderr, "internal error: %s needs %zu bytes, got %zu\n", record, need, have);
    std::abort();
  }
}

// Writes a text field only when it reads differently now, so that a record of another program
// that is decoded and encoded back keeps its bytes exactly (a length byte over the field, bytes
// behind the text) wherever the value was not changed.
template <std::size_t N>
void PutTextIfChanged(std::span<std::uint8_t> rec, std::size_t off, const ShortText<N> &t) {
  if (GetText<N>(rec, off) != t)
    PutText(rec, off, t);
}

} // namespace zevano::records
