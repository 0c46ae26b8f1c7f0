#pragma once
// Every core test runs in a fresh temporary home: HOME, XDG_* and the
// folders of the programs point inside it, APPDATA and the install variables
// are unset, and LC_ALL is C so that "%X" is "HH:MM:SS".

#include <QString>
#include <string>

namespace testenv {

// The fresh folder of this run.
const std::string& root();
// Log.txt as the user-interface sink writes it.
std::string uiLogPath();
std::string readFile(const std::string& path);

// Runs death tests as new runs of the program that inherit this run's
// folder; inside one, the user-interface sink is not made yet.
void useFreshProcesses();

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    bool hadValue;
    std::string oldValue;
};

}  // namespace testenv
