/*
 * Answers every path question with the same constant and ignores the source path, so all tasks
 * share it.
 */
#include "photoshop/TaskProvider.h"

#include "core/SharedConstants.h"

namespace filterplugin {

QString TaskProvider::resultFilePath(const QString&)
{
    return taskPathPhotoshop;
}

QString TaskProvider::temporaryFilePath(const QString&)
{
    return taskPathPhotoshop;
}

QString TaskProvider::currentResultFilePath()
{
    return taskPathPhotoshop;
}

}  // namespace filterplugin
