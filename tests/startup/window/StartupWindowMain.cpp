// The start-up and news page tests need a real X server (xvfb-run starts one) and
// the web engine set up as the launcher sets it up. No test reaches beyond loopback.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/MyHtmlView.h"
#include "tests/support/LoopbackOnly.h"

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "test_startup_window needs an X server: run it under xvfb-run\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CMyHtmlView::PrepareWebEngine();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new testsupport::CLoopbackOnly);
    return RUN_ALL_TESTS();
}
