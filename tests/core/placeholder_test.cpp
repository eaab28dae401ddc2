/*
 * One check that passes whenever the test program links and runs.
 */
#include <gtest/gtest.h>
TEST(Build, Links) { EXPECT_EQ(1, 1); }
