#include "doorrt/avatar_stage.h"

namespace zevano::doorrt {

std::size_t AvatarStage::Needed() const noexcept {
  switch (bytes_[0]) {
  case kAvatarClear:
    return 1;
  case kAvatarRepeat:
    return 3;
  default:
    break;
  }
  if (size_ < 2)
    return 0;
  switch (bytes_[1]) {
  case 0x01:
    return 3;
  case 0x02:
  case 0x03:
  case 0x04:
  case 0x05:
  case 0x06:
  case 0x07:
  case 0x09:
  case 0x0E:
    return 2;
  case 0x08:
    return 4;
  case 0x0A:
  case 0x0B:
    return 7;
  case 0x0C:
    return 5;
  case 0x0D:
    return 6;
  case 0x19:
    return size_ < 3 ? 0 : 4 + static_cast<std::size_t>(bytes_[2]);
  default:
    return 0;
  }
}

AvatarStage::Step AvatarStage::Feed(std::uint8_t b) {
  if (size_ == 0 && b != kAvatarClear && b != kAvatarCommand && b != kAvatarRepeat)
    return Step::kPass;
  if (size_ >= kMaxCommand)
    size_ = 0; // never reached: complete commands are taken out
  bytes_[size_++] = b;
  if (size_ == 2 && bytes_[0] == kAvatarCommand) {
    const bool command = (b >= 0x01 && b <= 0x0E) || b == 0x19;
    if (!command)
      return Step::kNotCommand;
  }
  const std::size_t need = Needed();
  if (need != 0 && size_ >= need)
    return Step::kCommand;
  return Step::kHeld;
}

} // namespace zevano::doorrt
