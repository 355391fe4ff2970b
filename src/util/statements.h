#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/version.h"
#include "util/call_listing.h"
#include "util/statement_text.h"
#include "util/util_state.h"

namespace zevano::util {

inline constexpr std::size_t kMessageBlockSize = 255;
// The kludge line that opens every statement.
inline constexpr std::string_view kPidKludge = "\x01PID: " ZEVANO_PROGRAM_VERSION "\r";

// The message text as blocks of at most 255 characters: block 0 starts with the PID kludge,
// every block but the last holds exactly 255 characters.
[[nodiscard]] std::vector<std::string> MessageBlocks(std::string_view statement_text);

// PACKEN's statements: every user whose statement day is today and who has not had a
// statement today gets one, posted into the Hudson or JAM area WRITEMSG when the call database
// holds calls of his. Returns the number of messages posted. The template is MESSAGE.TPL in
// the current directory unless another path is given. With the digest of this run's
// maintenance only the calls appended since then are read from the call database.
struct CallDigest;
std::uint64_t CreateStatements(UtilState &state,
                               const std::string &template_path = std::string(kTemplateName),
                               CallDigest *digest = nullptr);

} // namespace zevano::util
