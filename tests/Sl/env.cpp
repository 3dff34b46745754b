// A private installation folder and user store for every study-list test.
#include "support/scratch_install.h"

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new support::Scratch("qyslenv"));

}  // namespace
