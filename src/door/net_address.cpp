#include "door/net_address.h"

#include "records/text_helpers.h"

namespace zevano::door {
namespace {

// One number of the address; a value that does not fit a word fails.
bool Number(std::string_view text, std::uint16_t &out) {
  long v = 0;
  const bool ok = records::ParseNumber(text, v) && v >= 0 && v <= 0xFFFF;
  out = ok ? static_cast<std::uint16_t>(v) : 0;
  return ok;
}

// The characters after the first `sep` (all of the text when there is none), at most n.
std::string_view After(std::string_view text, char sep, std::size_t n) {
  const std::size_t p = text.find(sep);
  const std::size_t start = p == std::string_view::npos ? 0 : p + 1;
  return text.substr(start, n);
}

// The text in front of the first `sep` (all of it when there is none).
std::string_view Before(std::string_view text, char sep) { return text.substr(0, text.find(sep)); }

} // namespace

std::string FormatNetAddress(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                             std::uint16_t point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

bool ParseNetAddress(std::string_view text, NetAddress &address) {
  bool ok = true;
  address.point = 0;
  if (text.find('.') != std::string_view::npos && !Number(After(text, '.', 4), address.point))
    ok = false;
  text = Before(text, '.');
  if (!Number(After(text, '/', 5), address.node))
    ok = false;
  text = Before(text, '/');
  if (!Number(After(text, ':', 5), address.net))
    ok = false;
  text = Before(text, ':');
  if (!Number(text, address.zone))
    ok = false;
  return ok;
}

} // namespace zevano::door
