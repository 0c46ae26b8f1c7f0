#include "interface/Log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "interface/ILogDelegate.h"
#include "platform/UserPaths.h"

namespace {

struct LogSlot {
    std::atomic<ILogDelegate*> delegate{nullptr};
    // Guards `fallback`: made at most once per process, under this lock.
    std::mutex fallbackMutex;
    // Never destroyed while the process runs: a thread that took it just
    // before the host set the delegate to null again may still write to it.
    ILogDelegate* fallback = nullptr;
};

LogSlot& slot(bool errorLog)
{
    static LogSlot errors;
    static LogSlot messages;
    return errorLog ? errors : messages;
}

ILogDelegate* delegateFor(bool errorLog)
{
    LogSlot& s = slot(errorLog);
    if (ILogDelegate* d = s.delegate.load(std::memory_order_acquire)) return d;
    std::lock_guard lock(s.fallbackMutex);
    if (ILogDelegate* d = s.delegate.load(std::memory_order_acquire)) return d;
    if (!s.fallback) {
        std::string folder = logFolderPath();
        if (folder.empty()) return nullptr;
        // A fresh profile has no log folder yet; without it every line is lost.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        s.fallback = new FileAndConsoleLogDelegate(folder + (errorLog ? "ERROR.log" : "MESSAGES.log"));
    }
    s.delegate.store(s.fallback, std::memory_order_release);
    return s.fallback;
}

}  // namespace

void setMessageLogDelegate(ILogDelegate* delegate)
{
    slot(false).delegate.store(delegate, std::memory_order_release);
}
void setErrorLogDelegate(ILogDelegate* delegate)
{
    slot(true).delegate.store(delegate, std::memory_order_release);
}
ILogDelegate* messageLogDelegate()
{
    return slot(false).delegate.load(std::memory_order_acquire);
}
ILogDelegate* errorLogDelegate()
{
    return slot(true).delegate.load(std::memory_order_acquire);
}

std::string logTimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[81];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %X ", &local);
    return std::string(buffer, n);
}

LogLine::LogLine(int level, bool errorLog) : level(level), errorLog(errorLog)
{
    if (level == 1) line << logTimeStamp();
}

LogLine::~LogLine()
{
    try {
        if (level == 1) line << "\n";
        if (ILogDelegate* d = delegateFor(errorLog)) d->write(line.str().c_str(), level);
    } catch (...) {
        // A log line must never take the caller down.
    }
}

LogLine& LogLine::operator<<(const std::string& text)
{
    line << text;
    if (!text.empty() && text.back() != ' ') line << ' ';
    return *this;
}

LogLine& LogLine::operator<<(int value)
{
    line << value << ' ';
    return *this;
}

bool FileLogDelegate::appendToFile(const char* text, int level)
{
    std::FILE* file = std::fopen(path.c_str(), "a");
    bool written = false;
    if (file) {
        if (level == 1) written = std::fputs(text, file) >= 0;
        std::fclose(file);
    }
    return written;
}

bool FileLogDelegate::write(const char* text, int level)
{
    std::lock_guard lock(mutex);
    return appendToFile(text, level);
}

bool FileAndConsoleLogDelegate::write(const char* text, int level)
{
    std::lock_guard lock(mutex);
    bool written = appendToFile(text, level);
    std::cout << text << std::endl;
    return written;
}
