#include "platform/exit.h"

namespace zevano::platform {

void ExitProgram(int code) { throw ProgramExit{code}; }

void RunTimeError(int error, std::string what) { throw RunTimeErrorStop{error, std::move(what)}; }

}  // namespace zevano::platform
