/*
 * Checks that a default-constructed array starts with ndims at -1.
 */
#include <gtest/gtest.h>
#include "gp/GParray.h"
TEST(GParray, Smoke) { GParray a; EXPECT_EQ(a.ndims, -1); }
