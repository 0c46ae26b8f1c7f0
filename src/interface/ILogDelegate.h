#pragma once
// One log sink: a single write of a text with a level. Level 1 is a complete
// line for the file; level 0 is a fragment that only consoles echo.

#include <mutex>
#include <string>

class ILogDelegate {
public:
    virtual ~ILogDelegate() = default;
    virtual bool write(const char* text, int level) = 0;
};

class FileLogDelegate : public ILogDelegate {
public:
    explicit FileLogDelegate(std::string path) : path(std::move(path)) {}
    bool write(const char* text, int level) override;

protected:
    const std::string path;
    // Serialises the appends of lines ended on several threads at once.
    std::mutex mutex;

    bool appendToFile(const char* text, int level);
};

class FileAndConsoleLogDelegate : public FileLogDelegate {
public:
    using FileLogDelegate::FileLogDelegate;
    bool write(const char* text, int level) override;
};
