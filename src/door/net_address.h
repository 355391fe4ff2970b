#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zevano::door {

// A FidoNet-style netmail address zone:net/node.point.
struct NetAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const NetAddress &, const NetAddress &) = default;
};

// "zone:net/node.point", each in decimal without leading zeros.
[[nodiscard]] std::string FormatNetAddress(std::uint16_t zone, std::uint16_t net,
                                           std::uint16_t node, std::uint16_t point);

// Reads an address as the settings menu takes it: the point from at most 4 characters after
// the first "." (0 without a "."), the node from at most 5 after the first "/", the net from at
// most 5 after the first ":", the zone from what is left. A missing "/" or ":" makes that
// number start at the first character, which normally fails. Every number must be a whole
// number from 0 to 65535. `address` receives the values also when the answer is false.
[[nodiscard]] bool ParseNetAddress(std::string_view text, NetAddress &address);

} // namespace zevano::door
