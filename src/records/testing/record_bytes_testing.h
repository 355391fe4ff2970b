#pragma once
// Checks of encoded records byte by byte, for the tests of the fixed record layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zevano::testing {

// The bytes of `text` as a ShortText field: length byte, then the characters.
inline std::vector<std::uint8_t> Field(std::string_view text) {
  std::vector<std::uint8_t> b(text.size() + 1);
  b[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + 1);
  return b;
}

// Expects the bytes `want` at offset `off` of the record `rec`; `what` names the field.
inline void ExpectBytesAt(std::span<const std::uint8_t> rec, std::size_t off,
                          const std::vector<std::uint8_t> &want, const std::string &what) {
  ASSERT_LE(off + want.size(), rec.size()) << what;
  EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + static_cast<std::ptrdiff_t>(off),
                                      rec.begin() + static_cast<std::ptrdiff_t>(off + want.size())),
            want)
      << what << " at offset " << off;
}

} // namespace zevano::testing
