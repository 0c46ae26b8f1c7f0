/*
 * Empties the message sink while body runs, then puts the earlier sink back.
 */
#include "app/RunProgram.h"

bool runReportingErrorsWithoutApplication(const std::function<void()>& body)
{
    const UserMessageSink installed = setUserMessageSink({});
    const bool done = runReportingErrors(body);
    setUserMessageSink(installed);
    return done;
}
