#pragma once
// The application tests share one Application, made in a fresh temporary
// home with the offscreen platform and LC_ALL=C. Cases that need another
// locale or shared folder run as a child: a new run of this program with one
// disabled test enabled and the variables changed.

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/UserMessage.h"
#include "support/ChildRun.h"

class Application;

namespace apptest {

Application& application();
const std::string& root();
// The user-interface log as written so far.
std::string uiLog();

using ChildRun = childrun::ChildRun;
// Runs the disabled test `test` in a new run of this program, with the
// variables set (an empty value unsets one); its standard output is returned.
ChildRun runChild(const QString& test, const std::map<QString, QString>& variables);
// Whether this run is such a child.
bool isChild();

// Records what reaches the message seam for the life of the object.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::pair<QString, MessageOwner>> messages;

private:
    UserMessageSink previous;
};

}  // namespace apptest
