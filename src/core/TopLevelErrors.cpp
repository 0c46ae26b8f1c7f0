/*
 * Runs a piece of work and turns an exception that escapes it into a log record and a user
 * message, both sent through report.
 */
#include "core/TopLevelErrors.h"

#include <QCoreApplication>
#include <QString>
#include <stdexcept>

#include "core/UILog.h"
#include "core/UserMessage.h"
#include "interface/Status.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Application", text);
}

void report(const QString& logged, const QString& shown, MessageOwner owner)
{
    // The temporary record ends with this statement, so it is written out before a modal dialog
    // can hold up the thread.
    UILog(UILog::Error) << logged;
    showUserMessage(shown, owner);
}

}  // namespace

bool runReportingErrors(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::runtime_error& error) {
        // The exception text doubles as the translation key, so rewording it at the throw loses
        // its translation.
        report(QString::fromUtf8(error.what()), tr(error.what()), MessageOwner::ActiveWindow);
    } catch (const Status& status) {
        const QString message = QString::fromStdString(status.message);
        report(message, message, MessageOwner::None);
    } catch (const char* text) {
        report(QString::fromUtf8(text), tr(text), MessageOwner::ActiveWindow);
    } catch (...) {
        report("Unknown error occurred", tr("Unknown error occurred"), MessageOwner::ActiveWindow);
    }
    return false;
}
