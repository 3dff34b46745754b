/*
 * Links against the C function BAlibraryName and expects it to return "base".
 */
#include <gtest/gtest.h>
#include <cstring>

extern "C" const char *BAlibraryName(void);

TEST(BaseLibrary, Links) { EXPECT_STREQ(BAlibraryName(), "base"); }
