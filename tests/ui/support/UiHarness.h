#pragma once
// What every user-interface test program shares. Its main makes one
// Application in a fresh temporary home, offscreen, under LC_ALL=C (or the
// locale a parent run asked for), and routes every URL the program opens
// ("file", "mailto", "http", "https") to a recorder instead of the desktop.
// Tests that call runProgram make their own application and do not link it.

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ChildRun.h"

class Application;
class QWidget;

namespace uitest {

Application& application();
// The fresh home folder of this run (shared by a child run).
const std::string& root();

// Every URL opened through QDesktopServices since the last clearOpenedUrls().
const std::vector<QUrl>& openedUrls();
void clearOpenedUrls();

// Answers the next modal run: a zero-time timer waits for
// QApplication::activeModalWidget and hands it to answer, which must close
// it. Gives up (and fails the test) after about ten seconds of event loops.
void whenModal(std::function<void(QWidget* modal)> answer);

// Writes the widget's picture to <build>/screenshots/<name>.png and fails
// when it is of one colour or a visible label with text or a picture is
// drawn as a blank area.
::testing::AssertionResult screenshot(QWidget* widget, const QString& name);

using ChildRun = childrun::ChildRun;
// Runs the disabled test `test` in a new run of this program with the
// variables changed (an empty value unsets one); its standard output returns.
ChildRun runChild(const QString& test, const std::map<QString, QString>& variables);
bool isChild();
// A line for the parent of a child run, and the lines a child printed.
using childrun::report;
using childrun::reported;

}  // namespace uitest
