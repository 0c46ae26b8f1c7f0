#pragma once
// The plug-in's two logs. A line is collected while the log object lives and
// handed to the log's delegate when it ends.

#include <sstream>
#include <string>

class ILogDelegate;

// Plug-in-wide sinks; null until the host sets them or the first line of that
// log creates a file-and-console fallback in the log folder.
void setMessageLogDelegate(ILogDelegate* delegate);
void setErrorLogDelegate(ILogDelegate* delegate);
ILogDelegate* messageLogDelegate();
ILogDelegate* errorLogDelegate();

// Local time as "%Y-%m-%d %X ".
std::string logTimeStamp();

class LogLine {
public:
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    LogLine& operator<<(const std::string& text);
    LogLine& operator<<(const char* text) { return *this << std::string(text ? text : ""); }
    LogLine& operator<<(int value);

protected:
    LogLine(int level, bool errorLog);
    ~LogLine();

private:
    std::ostringstream line;
    int level;
    bool errorLog;
};

class ErrorLog : public LogLine {
public:
    explicit ErrorLog(int level = 1) : LogLine(level, true) {}
};

class MessageLog : public LogLine {
public:
    explicit MessageLog(int level = 1) : LogLine(level, false) {}
};
