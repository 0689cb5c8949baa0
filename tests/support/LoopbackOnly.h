#pragma once
// No test may reach beyond loopback. Runs made inside a test take their defaults
// from LoopbackRunDefaults: the built-in default patch host is a loopback port
// where nothing listens, and the HTTP timeouts are short. A test program that
// starts the launcher's programs registers CLoopbackOnly, which clears the proxy
// settings and any CA file, and gives those programs the same defaults and a lock
// folder of this process, so that their runs never meet another program's
// launchers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/UpdateRun.h"

namespace testsupport {

constexpr uint32_t kLoopbackTimeoutMs = 3000;

// A loopback host name on which nothing answers.
const std::string& DeadHost();
SRunDefaults LoopbackRunDefaults();

class CLoopbackOnly : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::string m_lockFolder;
};

}  // namespace testsupport
