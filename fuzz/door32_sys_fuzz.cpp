// DOOR32.SYS through the text drop-file reader the door runs.
#include "text_drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return zevano::fuzz::FuzzTextDropFile(zevano::doorrt::dropfile::DropFileKind::kDoor32, data,
                                        size);
}
