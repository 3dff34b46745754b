// A private installation folder, user store and home for every report test.
#include "support/scratch_install.h"

namespace {

const auto *g_env =
    ::testing::AddGlobalTestEnvironment(new support::Scratch("qyrpenv", {.home = true}));

}  // namespace
