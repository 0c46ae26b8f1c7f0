#pragma once
// The environment of a program a test starts as a child process: the
// system's, without a display, a language or the Windows folder variables,
// offscreen and in the C locale, with every per-user folder inside `home`
// ("appdata", "config", "data", "cache", "runtime" below it). Header only,
// for the test programs that link Qt.

#include <QDir>
#include <QProcessEnvironment>

inline QProcessEnvironment isolatedProgramEnvironment(const QDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"COMMONPROGRAMFILES", "PROGRAMFILES", "DISPLAY", "WAYLAND_DISPLAY", "LANG", "LANGUAGE", "GTEST_FILTER"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LC_ALL", "C");
    environment.insert("HOME", home.path());
    environment.insert("APPDATA", home.filePath("appdata"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    return environment;
}
