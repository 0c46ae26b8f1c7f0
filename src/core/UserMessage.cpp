#include "core/UserMessage.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace {

// Guards the installed sink; it is copied out before it runs, so a sink may
// show a modal dialog or replace itself.
QMutex& sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

UserMessageSink& installedSink()
{
    static UserMessageSink sink;
    return sink;
}

}  // namespace

void showUserMessage(const QString& text, MessageOwner owner)
{
    UserMessageSink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = installedSink();
    }
    if (sink) {
        sink(text, owner);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

UserMessageSink setUserMessageSink(UserMessageSink sink)
{
    QMutexLocker lock(&sinkMutex());
    std::swap(installedSink(), sink);
    return sink;
}
