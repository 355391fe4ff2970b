#pragma once
// The RemoteAccess 2.0x drop files: EXITINFO.BBS (the caller, read and written back whole),
// DORINFO1.DEF (the port, from its fourth line) and USERON.BBS (the caller's line record).
#include <string>

#include "doorrt/dropfile/drop_file.h"
#include "platform/clock.h"

namespace zevano::doorrt::dropfile {

class ExitInfoDropFile final : public DropFileReader {
public:
  // EXITINFO.BBS and DORINFO1.DEF are in the node's directory on a multi-line system, in the
  // system directory otherwise; USERON.BBS is always in the system directory.
  // `clock` times the pause before the one retry of an open.
  ExitInfoDropFile(BbsDirs dirs, platform::Clock &clock);

  [[nodiscard]] const std::string &RecordPath() const override { return exit_info_path_; }
  [[nodiscard]] std::optional<Failure> ReadCaller(DropFileSession &session) override;
  void ReadSession(DropFileSession &session) override;
  [[nodiscard]] bool WriteBack(DropFileSession &session, int hour, int minute) override;

private:
  BbsDirs dirs_;
  platform::Clock &clock_;
  std::string exit_info_path_;
};

} // namespace zevano::doorrt::dropfile
