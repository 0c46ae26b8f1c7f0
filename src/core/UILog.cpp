#include "core/UILog.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <cstdio>
#include <iostream>

#include "core/Paths.h"
#include "interface/Log.h"
#include "interface/Status.h"

namespace {

// Serialises the user-interface sink's file write and echo, so lines of
// different threads never interleave within a line. Never destroyed: records
// may end while the process exits.
QMutex& uiLogMutex()
{
    static QMutex* mutex = new QMutex;
    return *mutex;
}

void echo(const char* text)
{
    std::cout << text << std::endl;
}

// The process-wide sink, made by the first record that is written; null while
// the Logs folder cannot be made (the next record tries again).
IUILogDelegate* userInterfaceSink()
{
    static std::atomic<IUILogDelegate*> sink{nullptr};
    // Guards the creation only; the sink is never replaced or freed.
    static QMutex* creation = new QMutex;
    if (IUILogDelegate* s = sink.load(std::memory_order_acquire)) return s;
    QMutexLocker lock(creation);
    if (IUILogDelegate* s = sink.load(std::memory_order_acquire)) return s;
    try {
        QString path = QString("%1%2Log.txt").arg(logsFolder()).arg(pathSeparator());
        IUILogDelegate* s = new UIFileAndConsoleLogDelegate(QFile::encodeName(path).toStdString());
        sink.store(s, std::memory_order_release);
        return s;
    } catch (const Status&) {
        return nullptr;
    }
}

}  // namespace

void UIFileLogDelegate::appendToFile(const char* text, int level)
{
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return;
    if (level == 1) std::fputs(text, file);
    std::fclose(file);
}

void UIFileLogDelegate::write(const char* text, int level)
{
    appendToFile(text, level);
}

void UIFileAndConsoleLogDelegate::write(const char* text, int level)
{
    QMutexLocker lock(&uiLogMutex());
    appendToFile(text, level);
    echo(text);
}

UILog::UILog(int type, int level) : level(level), type(type)
{
    if (level == 1) line << logTimeStamp();
    if (type == Error) line << "ERROR: ";
    if (type == Debug) line << "DEBUG: ";
}

UILog::~UILog()
{
    if (type == Debug) return;
    try {
        if (level == 1) line << "\n";
        const std::string text = line.str();
        if (IUILogDelegate* sink = userInterfaceSink()) {
            sink->write(text.c_str(), level);
        } else {
            // No Logs folder: the file write is lost, the echo is kept.
            QMutexLocker lock(&uiLogMutex());
            echo(text.c_str());
        }
    } catch (...) {
        // A log line must never take the caller down.
    }
}

UILog& UILog::operator<<(const char* text)
{
    return *this << std::string(text ? text : "");
}

UILog& UILog::operator<<(const std::string& text)
{
    line << text;
    if (!text.empty() && text.back() != ' ') line << ' ';
    return *this;
}

UILog& UILog::operator<<(const QString& text)
{
    line << text.toStdString();
    return *this;
}

void writeLogHeaders()
{
    // Creating the user-interface sink makes the Logs folder, in which the
    // core sinks (which make no folders) then open their files.
    UILog(UILog::Information) << "=========== Velkaro+ log ===========";
    UILog(UILog::Information) << "=========64bit application=========";
    MessageLog(1) << "=========== Velkaro+ library log ===========";
    ErrorLog(1) << "=========== Velkaro+ library log ===========";
}
