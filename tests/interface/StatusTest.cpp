/*
 * Builds a Status of three kinds and checks the flags and texts each one sets; a cancelled status
 * is marked as cancelled but not as an error.
 */
#include <gtest/gtest.h>

#include "interface/Status.h"

TEST(Status, KindsMatchTheirTable)
{
    Status ok(Status::Success);
    EXPECT_FALSE(ok.isError);
    EXPECT_EQ(ok.title, "Success");
    Status failure(Status::Failure);
    EXPECT_TRUE(failure.isError);
    EXPECT_EQ(failure.message, "Unknown error occured");
    Status cancelled(Status::Cancelled);
    EXPECT_FALSE(cancelled.isError);
    EXPECT_TRUE(cancelled.isCancelled);
    EXPECT_EQ(cancelled.title, "Processing was cancelled by user");
    EXPECT_EQ(cancelled.message, "");
}
