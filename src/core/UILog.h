#pragma once
// The user-interface log: one record per line, collected while the record
// lives and written to Log.txt in the user's Logs folder (and echoed to
// standard output) when it ends. Records may be written from any thread.

#include <QString>
#include <sstream>
#include <string>

class IUILogDelegate {
public:
    virtual void write(const char* text, int level) = 0;
    virtual ~IUILogDelegate() = default;
};

class UIFileLogDelegate : public IUILogDelegate {
public:
    explicit UIFileLogDelegate(std::string path) : path(std::move(path)) {}
    void write(const char* text, int level) override;

protected:
    // Opens the file for appending and writes text when level is 1; a file
    // that cannot be opened loses the line.
    void appendToFile(const char* text, int level);
    const std::string path;
};

class UIFileAndConsoleLogDelegate : public UIFileLogDelegate {
public:
    using UIFileLogDelegate::UIFileLogDelegate;
    // File write, then the text and an end of line on standard output, under
    // the process-wide user-interface log mutex.
    void write(const char* text, int level) override;
};

class UILog {
public:
    enum Type { Information = 0, Error = 1, Debug = 2 };

    // Level 1 stamps the line with the local time and ends it with "\n";
    // any other level is only echoed to standard output.
    explicit UILog(int type = Information, int level = 1);
    ~UILog();
    UILog(const UILog&) = delete;
    UILog& operator=(const UILog&) = delete;

    // A non-empty piece not ending in a blank is followed by one blank.
    UILog& operator<<(const char* text);
    UILog& operator<<(const std::string& text);
    // UTF-8 bytes, nothing added.
    UILog& operator<<(const QString& text);

private:
    std::ostringstream line;
    int level;
    int type;
};

// The three start lines: two in Log.txt, one in each core log. Creates the
// Logs folder first, so the core logs find it.
void writeLogHeaders();
