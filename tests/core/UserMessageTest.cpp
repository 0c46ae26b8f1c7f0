/*
 * Checks where user messages go and how exceptions turn into messages. A message goes to the
 * installed sink, or to standard error when there is none. The error test passes small functions
 * to runReportingErrors and compares its return value with what a recording sink received. The
 * sink is process-wide, so each test that installs one keeps the previous sink and puts it back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/TopLevelErrors.h"
#include "core/UIStatus.h"
#include "core/UserMessage.h"

namespace {

TEST(UserMessage, WithoutASinkTheTextGoesToStandardError)
{
    ::testing::internal::CaptureStderr();
    showUserMessage("Nothing to show it on", MessageOwner::None);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Nothing to show it on\n");
}

TEST(UserMessage, AnInstalledSinkGetsTextAndOwnerUntilItIsReplaced)
{
    // The sink below holds a reference to this list, so it must be replaced before the list goes
    // out of scope.
    std::vector<std::pair<QString, MessageOwner>> seen;
    const UserMessageSink previous =
        setUserMessageSink([&](const QString& text, MessageOwner owner) { seen.emplace_back(text, owner); });
    EXPECT_FALSE(previous);
    showUserMessage("first", MessageOwner::ActiveWindow);
    showUserMessage("second", MessageOwner::None);
    // The setter returns the sink it replaces, here the recording one, so the result is not empty.
    EXPECT_TRUE(setUserMessageSink(previous));

    ::testing::internal::CaptureStderr();
    showUserMessage("third", MessageOwner::None);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "third\n");
    const std::vector<std::pair<QString, MessageOwner>> expected = {{"first", MessageOwner::ActiveWindow},
                                                                    {"second", MessageOwner::None}};
    EXPECT_EQ(seen, expected);
}

// Only runtime errors are shown with their own text; any other standard
// exception is an unknown error.
TEST(TopLevelErrors, EachKindIsReportedOnceAndTheCallerGoesOn)
{
    // A null text means that no message is expected. std::overflow_error derives from
    // std::runtime_error and keeps its text, while std::logic_error does not. The two status types
    // are shown without an owner window.
    const struct {
        void (*body)();
        bool completed;
        const char* shown;
        MessageOwner owner;
    } cases[] = {
        {[] {}, true, nullptr, MessageOwner::None},
        {[] { throw std::runtime_error("disk full"); }, false, "disk full", MessageOwner::ActiveWindow},
        {[] { throw std::overflow_error("too large"); }, false, "too large", MessageOwner::ActiveWindow},
        {[] { throw UIStatus("Error", "bad file"); }, false, "bad file", MessageOwner::None},
        {[] { throw Status("Error", "plug-in failed"); }, false, "plug-in failed", MessageOwner::None},
        {[] { throw "c text"; }, false, "c text", MessageOwner::ActiveWindow},
        {[] { throw std::logic_error("not runtime"); }, false, "Unknown error occurred", MessageOwner::ActiveWindow},
        {[] { throw 7; }, false, "Unknown error occurred", MessageOwner::ActiveWindow},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.shown ? row.shown : "no error");
        std::vector<std::pair<QString, MessageOwner>> seen;
        const UserMessageSink previous =
            setUserMessageSink([&](const QString& text, MessageOwner owner) { seen.emplace_back(text, owner); });
        EXPECT_EQ(runReportingErrors(row.body), row.completed);
        // Put back before the checks, because the continue and a failed assertion below both leave
        // this round early.
        setUserMessageSink(previous);
        if (!row.shown) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Stops here unless there is exactly one message, as the next lines read the first entry.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, row.shown);
        EXPECT_EQ(seen[0].second, row.owner);
    }
}

}  // namespace
