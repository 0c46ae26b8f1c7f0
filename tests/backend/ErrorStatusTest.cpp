/*
 * Checks that an error made from a QString is caught as a Status holding UTF-8 text, and that a
 * UIStatus keeps its values when read through its Status base.
 */
#include <gtest/gtest.h>

#include "backend/ErrorStatus.h"
#include "support/StatusMatchers.h"

namespace {

TEST(ErrorStatus, IsAnErrorRecordCaughtAsStatus)
{
    // The letter ä must arrive as the two bytes C3 A4.
    EXPECT_STATUS(throw makeErrorStatus(QString::fromUtf8("Could not write 'ä.tif'")), "Error",
                  "Could not write '\xc3\xa4.tif'", 0);
}

TEST(ErrorStatus, UIStatusKeepsTitleMessageAndCode)
{
    UIStatus critical("Critical error", "No loader for storage type NULL", 3);
    const Status& base = critical;
    EXPECT_TRUE(base.isError);
    EXPECT_FALSE(base.isCancelled);
    EXPECT_EQ(base.title, "Critical error");
    EXPECT_EQ(base.message, "No loader for storage type NULL");
    EXPECT_EQ(base.code, 3);
    UIStatus none;
    EXPECT_FALSE(none.isError);
    EXPECT_TRUE(none.title.empty());
}

}  // namespace
