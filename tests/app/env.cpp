// A private user store for the shell's tests: the frame reads and writes
// its settings there, not in the user's own; the report manager keeps its
// documents under the home folder.
#include "support/scratch_install.h"

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(
    new support::Scratch("qyappenv", {.installation = false, .home = true}));

}  // namespace
