/*
 * Ties the host's clock choice to an object's constructor and destructor.
 */
#include "tests/support/scoped_clock.h"

#include "platform/hostctl.h"

ScopedVirtualClock::ScopedVirtualClock(uint32_t startTick) { HostUseVirtualClock(startTick); }

ScopedVirtualClock::~ScopedVirtualClock() { HostUseClockSetting(); }
