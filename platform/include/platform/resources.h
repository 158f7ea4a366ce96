// Program resources: named blobs compiled into the program, found by type and
// name as the program's resource section would give them.
//
// An icon resource is a 32-bit DIB: a 40-byte BITMAPINFOHEADER (positive
// height, bottom row first) followed by BGRA pixels.
#pragma once

#include <cstdint>

#define HOST_RT_BITMAP 2
#define HOST_RT_ICON 3

struct HostResource {
  int type;
  const char* name;
  const uint8_t* data;
  uint32_t size;
};

// The program registers its table once, before it asks for a resource.
void HostRegisterResources(const HostResource* table, int count);
const HostResource* HostFindResource(int type, const char* name);
