#pragma once
// What the host's user does inside the plug-in's event loop: a start-up
// routine registered with Qt (qAddPreRoutine) installs, in every application
// object the plug-in makes, a timer that answers boxes and clicks the main
// window's buttons by object name as a script says. The plug-in itself
// carries nothing for it. Host thread only; one script per process at a time.

#include <functional>
#include <string>
#include <vector>

namespace testhost {

struct DriverScript {
    // "PREVIEW", "PROCESS", "SAVE", "CLOSE" click the button once the window
    // is idle (image in, no task running); "QUIT" closes the main window at
    // once, running task or not. Also once idle: "SET:<name>=<n>" sets a
    // slider's value or a combo box's index, "HOOK" calls hook.
    std::vector<std::string> clicks;
    std::function<void()> hook;
    // The answer to the unsaved-changes question.
    bool answerYes = false;
    // When set, the main window is grabbed to this file before the first SAVE.
    std::string screenshot;
    // Without progress for this long the driver closes every window.
    int stallMilliseconds = 120000;
};

struct DriverLog {
    std::vector<std::string> messages;  // texts of the information boxes, in order
    int questions = 0;
    int aboutBoxes = 0;
    int mainWindows = 0;  // main windows seen
    std::vector<std::string> clicked;
    bool screenshotWritten = false;
    bool stalled = false;
    // Top-level windows seen, by object name (once each).
    std::vector<std::string> windows;
};

// Replaces the script and clears the log; registers the routine once.
void installDriver(const DriverScript& script);
DriverLog& driverLog();
// The object names of the dialogs shown now, top-level or not.
std::vector<std::string> visibleDialogs();
// Whether the image has pixels that differ from each other.
bool isBlankPicture(const std::string& path);

}  // namespace testhost
