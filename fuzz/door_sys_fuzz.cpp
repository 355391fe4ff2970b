// DOOR.SYS (52 lines or the short 31-line form) through the text drop-file reader the door runs.
#include "text_drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return zevano::fuzz::FuzzTextDropFile(zevano::doorrt::dropfile::DropFileKind::kDoorSys, data,
                                        size);
}
