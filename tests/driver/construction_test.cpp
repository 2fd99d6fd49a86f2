#include "support/driver_fixture.h"

TEST_F(DriverTest, Placeholder) { EXPECT_EQ(QueryFinishFlag(), 1); }
