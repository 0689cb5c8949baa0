#pragma once
// How the publishers' long work learns that the user wants it to stop: it asks
// between files and chunks, then removes what it began, so that nothing
// half-written is left for a player to be sent.
#include <functional>

using StopTest = std::function<bool()>;

inline bool StopRequested(const StopTest& stop) { return stop && stop(); }
