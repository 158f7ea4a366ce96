// A graphics driver for tests: every slot of the global driver table records
// the call and succeeds (last error 0). Integer results are 0, or the answer
// a test sets for that slot; pointer results are null.
//
// Arguments are kept by kind, in the order they were passed: integers
// (record fields of a GFXAngles included), reals (floats, and the floats of
// a GFXVector3 or GFXMatrix passed by value), texts (const char*, "" for
// null) and other pointers. PrintText and PrintTextV also keep the text they
// would draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"

struct RecordedCall {
  int slot = -1;
  std::vector<int64_t> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::vector<const void*> pointers;
  std::string printed;
};

// Fills GraphicsDriverTable with the recorder; forgets earlier calls and answers.
void InstallRecordingDriver();
void ClearRecordedCalls();
const std::vector<RecordedCall>& GetRecordedCalls();
// From now on the slot (an integer-result one) answers value.
void SetRecordedAnswer(int slot, int value);
