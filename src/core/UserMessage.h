#pragma once
// The one way the processing side shows a message to the user. The user
// interface installs its information dialog as the sink; until one is
// installed, messages go to standard error. Tests install a recorder.

#include <QString>
#include <functional>

// Whose window the message is shown over.
enum class MessageOwner { ActiveWindow, None };

using UserMessageSink = std::function<void(const QString& text, MessageOwner owner)>;

// Shows text through the installed sink. Called on the GUI thread; the sink
// may run a modal dialog.
void showUserMessage(const QString& text, MessageOwner owner);
// Installs sink and returns the one it replaces; an empty sink brings back
// standard error.
UserMessageSink setUserMessageSink(UserMessageSink sink);
