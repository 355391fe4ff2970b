#include "util/page_writer.h"

#include <algorithm>
#include <utility>

#include "platform/exit.h"

namespace zevano::util {

PageWriter::PageWriter(platform::File &file, std::string path)
    : file_(file), path_(std::move(path)), carried_{std::vector<std::uint8_t>(kPage),
                                                    std::vector<std::uint8_t>(kPage)} {}

void PageWriter::Put(std::span<const std::span<const std::uint8_t>> runs, bool last) {
  std::uint64_t end = written_ + carry_;
  for (const auto &r : runs)
    end += r.size();
  // A file begun past this writer need not end on a page: then nothing is written until the
  // bytes reach the next page's end.
  const std::uint64_t upto = last ? end : std::max(written_, end / kPage * kPage);
  auto take = static_cast<std::size_t>(upto - written_);
  std::vector<std::uint8_t> &next = carried_[carry_in_ ^ 1];
  std::size_t next_carry = 0;
  pieces_.clear();
  auto place = [&](std::span<const std::uint8_t> bytes) {
    const std::size_t now = std::min(take, bytes.size());
    if (now > 0)
      pieces_.push_back(bytes.first(now));
    take -= now;
    const std::span<const std::uint8_t> rest = bytes.subspan(now);
    std::copy(rest.begin(), rest.end(), next.begin() + static_cast<std::ptrdiff_t>(next_carry));
    next_carry += rest.size();
  };
  place(std::span<const std::uint8_t>(carried_[carry_in_].data(), carry_));
  for (const auto &r : runs)
    place(r);
  platform::Check(file_.WriteGather(pieces_), path_);
  written_ = upto;
  carry_ = next_carry;
  carry_in_ ^= 1;
}

} // namespace zevano::util
