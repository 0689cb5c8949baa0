// The window tests need one application object for the whole run; without a
// display they use the offscreen platform. No test may reach beyond loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/LoopbackOnly.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testsupport::CLoopbackOnly);
    return RUN_ALL_TESTS();
}
