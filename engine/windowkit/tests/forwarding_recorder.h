// A recording wrapper over the open driver: every slot of the global table
// notes its call and then runs the real driver's slot, so a test sees both
// the calls the toolkit made and the frame they drew.
//
// Numbers keep the integer and real arguments in order; a RECT pointer adds
// its four values, LoadMatrixfv its translation's z, and the text slots the
// text they draw.
#pragma once

#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"

struct ForwardedCall {
  int slot;
  std::vector<double> numbers;
  std::string text;
};

// Wraps the table now open; RemoveForwardingRecorder puts it back.
void InstallForwardingRecorder();
void RemoveForwardingRecorder();
std::vector<ForwardedCall>& ForwardedCalls();
// The calls of one slot, in order.
std::vector<ForwardedCall> CallsOf(int slot);
