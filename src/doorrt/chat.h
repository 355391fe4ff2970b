#pragma once
#include <string_view>

namespace zevano::doorrt {

class DoorServices;
class StatusLine;
class TimeWatch;

// The sysop chat (Alt-C): a split screen, the sysop above and the caller below, with the door
// clock stopped. Esc on the local keyboard ends it.
void SysopChat(DoorServices &door, TimeWatch &time, StatusLine &status);

// The EMSI chat handshake with a caller whose terminal announced EMSI: the request and CR are
// sent up to three times, each answered by the ACK (accepted) or NAK (resend) within about
// ten seconds. True when the caller accepted.
bool EmsiExchange(DoorServices &door, std::string_view request);

inline constexpr std::string_view kEmsiChatStart = "**EMSI_CHTF5D4";
inline constexpr std::string_view kEmsiChatEnd = "**EMSI_TCH3C60";
inline constexpr std::string_view kEmsiAck = "**EMSI_ACKA490";
inline constexpr std::string_view kEmsiNak = "**EMSI_NAKEEC3";

} // namespace zevano::doorrt
