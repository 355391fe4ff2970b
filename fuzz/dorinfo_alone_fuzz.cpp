// DORINFO1.DEF as the only drop file (no EXITINFO.BBS beside it) through the text drop-file reader
// the door runs.
#include "text_drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return zevano::fuzz::FuzzTextDropFile(zevano::doorrt::dropfile::DropFileKind::kDorInfo, data,
                                        size);
}
