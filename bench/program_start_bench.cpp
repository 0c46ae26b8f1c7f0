// Starting the program with its user-interface builder and closing it again
// (application object, core, both worker threads, the main window, the
// close sequence), against a bare QApplication that shows a window and
// closes it. Both are whole start-ups on the GUI thread; the minimum of
// several runs of each is printed with their ratio.

#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "app/RunProgram.h"
#include "core/SettingsStore.h"
#include "ui/MainWindow.h"
#include "ui/standalone/UIBuilder.h"

namespace {

constexpr int runs = 7;

// Closes its window as soon as the event loop runs.
class ClosingBuilder : public standalone::UIBuilder {
public:
    using UIBuilder::UIBuilder;
    void build() override
    {
        UIBuilder::build();
        QTimer::singleShot(0, mainWindow(), &QWidget::close);
    }
};

int bareStart(int& argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.show();
    QTimer::singleShot(0, &window, &QWidget::close);
    return application.exec();
}

template <typename Start>
double fastest(Start start, int& argc, char** argv)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        if (start(argc, argv) != 0) std::fprintf(stderr, "a start ended with an error\n");
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // The logs and the settings go into a folder of this run.
    QTemporaryDir home;
    setenv("APPDATA", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8().constData(), 1);
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The participation question of a fresh profile would wait for an answer.
    openSettingsStore()->setValue("ParticipateDialog/shouldBeShown", false);
    const double bare = fastest(bareStart, argc, argv);
    const double program = fastest(runProgram<ClosingBuilder>, argc, argv);
    std::printf("start and close, minimum of %d runs: bare QApplication %.1f ms, Velkaro+ %.1f ms, ratio %.2f\n", runs,
                bare * 1e3, program * 1e3, program / bare);
    return 0;
}
