/*
 * Runs a statement and compares the Status it throws field by field. The checks are non-fatal, so
 * one run reports all the fields that differ and the test goes on.
 */
#pragma once
// Assertions on thrown Status records: title, message and code exactly.

#include <gtest/gtest.h>

#include <string>

#include "interface/Status.h"

// The do/while (0) makes the macro a single statement that ends in a semicolon, also under an if
// without braces. An exception of another type passes through uncaught. A comma outside
// parentheses in the statement would split it into two macro arguments.
#define EXPECT_STATUS(statement, expectedTitle, expectedMessage, expectedCode)                    \
    do {                                                                                          \
        bool thrown_ = false;                                                                     \
        try {                                                                                     \
            statement;                                                                            \
        } catch (const Status& s_) {                                                              \
            thrown_ = true;                                                                       \
            EXPECT_TRUE(s_.isError);                                                              \
            EXPECT_FALSE(s_.isCancelled);                                                         \
            EXPECT_EQ(s_.title, std::string(expectedTitle));                                      \
            EXPECT_EQ(s_.message, std::string(expectedMessage));                                  \
            EXPECT_EQ(s_.code, (expectedCode));                                                   \
        }                                                                                         \
        EXPECT_TRUE(thrown_) << "expected Status \"" << (expectedTitle) << "\" from " #statement; \
    } while (0)
