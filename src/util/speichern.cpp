#include "util/speichern.h"

namespace zevano::util {

void RecordLastCalls(UtilState& state) {
  StepLine("LastCaller-Datei auslesen");
  StepResult("noch nicht eingebaut");
  state.WriteLogLine(2, "Lastcaller-Datei ausgelesen");
}

}  // namespace zevano::util
