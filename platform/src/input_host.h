// The host's input state as the device layer sees it, kept from SDL events
// at the moment they are produced (an event watcher), so that device reads
// are independent of when the message queue is drained. Platform only.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Installs the event watcher; again after SDL was restarted, which drops it.
void HostWatchInputEvents();
// DIK code (set-1 scan code, E0 keys + 0x80) of an SDL scancode; 0 for none.
int HostDikFromScancode(int sdlScancode);
// The 256 DIK key bytes, bit 7 held.
void HostCopyKeyboardState(uint8_t keys[256]);
// Buffered mouse data for the mouse devices (directinput.cpp).
void HostMouseDeviceEvent(DWORD offset, DWORD data);
// The buttons-swapped flag of SPI_SETMOUSEBUTTONSWAP, for SM_SWAPBUTTON.
bool HostMouseButtonsSwapped();

// Reads of key and button state by the program: keyboard and mouse device
// reads, and GetAsyncKeyState for the buttons. A scripted press is held
// until its state has been read.
enum HostPollKind { kHostKeyboardPoll = 0, kHostMousePoll = 1 };
void HostCountInputPoll(int kind);
uint64_t HostInputPolls(int kind);
// Whether the program reads that state at all: it has read it before, or
// holds a device of that kind.
bool HostInputStateReader(int kind);
