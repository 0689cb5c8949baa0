// The programs these tests start reach nothing beyond loopback and meet no
// launcher of another program.
#include "tests/support/LoopbackOnly.h"

namespace e2e {
namespace {

[[maybe_unused]] ::testing::Environment* const g_loopbackOnly =
    ::testing::AddGlobalTestEnvironment(new testsupport::CLoopbackOnly);

}  // namespace
}  // namespace e2e
