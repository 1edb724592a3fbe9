#include "Project/Main/workspace/SqlSlice.h"
#include <gtest/gtest.h>
TEST(SqlSlice, Smoke) {}
