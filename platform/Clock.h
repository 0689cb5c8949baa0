#pragma once
#include <cstdint>

namespace platform {

// Monotonic counter in nanoseconds and its frequency (counts per second).
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
// Monotonic milliseconds, wrapping at 2^32.
uint32_t TickCount();
void SleepMilliseconds(uint32_t milliseconds);
// Gives up the rest of the time slice.
void YieldThread();
// The system's calendar time: seconds since 1970-01-01 00:00:00 UTC.
int64_t UtcSeconds();

}  // namespace platform
