/*
 * Collects log messages in memory while a LogCapture lives, so a test can search them for a text.
 * Nested captures must end in reverse order, since each restores the delegate it found.
 */
#pragma once
// The message log sent to a recorder for the life of a fixture.

#include <algorithm>
#include <string>
#include <vector>

#include "interface/ILogDelegate.h"
#include "interface/Log.h"

class RecordingLog : public ILogDelegate {
public:
    std::vector<std::string> lines;
    bool write(const char* text, int) override
    {
        lines.emplace_back(text);
        return true;
    }
    bool saw(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

struct LogCapture {
    RecordingLog log;
    // Initialised before the constructor body runs, so it holds the delegate from before this
    // capture.
    ILogDelegate* previous = messageLogDelegate();
    LogCapture() { setMessageLogDelegate(&log); }
    ~LogCapture() { setMessageLogDelegate(previous); }
};
