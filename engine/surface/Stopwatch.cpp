/*
 * Measures seconds since construction or the last Restart, as performance-counter ticks divided by
 * the counter's frequency.
 */
#include "engine/surface/Stopwatch.h"

#include "platform/Clock.h"

Stopwatch::Stopwatch() : m_frequency(platform::PerformanceFrequency()), m_start(platform::PerformanceCounter()) {}

void Stopwatch::Restart() { m_start.store(platform::PerformanceCounter(), std::memory_order_relaxed); }

float Stopwatch::ElapsedSeconds() const {
    int64_t elapsed = platform::PerformanceCounter() - m_start.load(std::memory_order_relaxed);
    // The division is done in double before narrowing to float.
    return static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(m_frequency));
}
