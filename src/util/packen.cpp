#include "util/packen.h"

#include "platform/console.h"

namespace zevano::util {

void RunPacken(UtilState& state) {
  StepLine("Datenbankpflege");
  StepResult("noch nicht eingebaut");
  state.WriteLogLine(2, "PACKEN ist noch nicht eingebaut");
}

}  // namespace zevano::util
