#pragma once
// Waiting in tests for what another thread or process brings about.
#include <chrono>
#include <functional>

namespace testsupport {

// Asks `condition` every `interval` until it holds or `timeout` has passed;
// returns its last answer.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
               std::chrono::milliseconds interval = std::chrono::milliseconds(10));

}  // namespace testsupport
