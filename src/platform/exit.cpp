#include "platform/exit.h"

#include <new>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/lock_wait.h"

namespace zevano::platform {
namespace {

int ExitCode(int code) { return code < 0 || code > 255 ? 255 : code; }

int StopCode(int error) { return error <= 0 || error > 255 ? 255 : error; }

int HandleStop(const RunTimeErrorStop &stop,
               const std::function<void(const RunTimeErrorStop &)> &on_error) {
  if (on_error) {
    try {
      on_error(stop);
    } catch (const ProgramExit &e) {
      return ExitCode(e.code);
    } catch (const RunTimeErrorStop &) {
      // A second error while reporting the first: the first one is the answer.
    } catch (const std::bad_alloc &) {
    }
  }
  return StopCode(stop.error);
}

} // namespace

void ExitProgram(int code) { throw ProgramExit{code}; }

// A refusal that came from a lock gate says which gate, not only which file.
void RunTimeError(int error, std::string what) {
  if (error == dos_error::kAccessDenied && !GateProblem().empty())
    what = what.empty() ? GateProblem() : what + ": " + GateProblem();
  throw RunTimeErrorStop{error, std::move(what)};
}

int RunGuarded(const std::function<int()> &body,
               const std::function<void(const RunTimeErrorStop &)> &on_error, Console &console) {
  int code = 0;
  try {
    code = ExitCode(body());
  } catch (const ProgramExit &e) {
    code = ExitCode(e.code);
  } catch (const RunTimeErrorStop &stop) {
    code = HandleStop(stop, on_error);
  } catch (const std::bad_alloc &) {
    code = HandleStop(RunTimeErrorStop{kHeapOverflow, "out of memory"}, on_error);
  }
  console.Flush();
  return code;
}

} // namespace zevano::platform
