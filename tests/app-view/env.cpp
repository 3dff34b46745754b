// A private user store for the view's tests.
#include "support/scratch_install.h"

namespace {

const auto *g_env =
    ::testing::AddGlobalTestEnvironment(new support::Scratch("qyviewenv", {.installation = false}));

}  // namespace
