#pragma once
// --expires of the verbs that sign a release: a UTC time as the list writes it
// (2027-01-31T00:00:00Z), or +DAYS from now.
#include <cstdint>
#include <optional>

#include "tools/velmor/CommandLine.h"

constexpr const char* kExpiresValue = "TIME|+DAYS";

// Nothing when --expires is not given; a CUsageError for a value of another form.
std::optional<int64_t> ExpiryOption(const CCommandLine& line);
