#pragma once
// The program's start-up sequence, once over the user-interface builder:
// context, file loaders and saver, Qt plug-in path, Application, core,
// builder (and, for a builder that takes an input path, the file-open
// signal to it); then start, build and the event loop inside the top-level
// handlers. Returns the event loop's result, or 1 after a handled exception.

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>

#include "app/Application.h"
#include "app/ApplicationCore.h"
#include "app/UIContext.h"
#include "core/Paths.h"
#include "core/TopLevelErrors.h"
#include "core/UserMessage.h"
#include "pipeline/IOLoader.h"
#include "pipeline/IOSaver.h"

// The top-level handlers while no application object exists: the message
// goes to standard error, as no dialog can be shown.
bool runReportingErrorsWithoutApplication(const std::function<void()>& body);

// One run over an existing application object: the core from the given
// loaders and saver, the builder from makeBuilder, then start, build,
// beforeLoop and the event loop inside the top-level handlers.
template <typename Builder>
struct CoreRun {
    std::shared_ptr<UIContext> context;
    std::shared_ptr<IIOLoader> fileLoader;
    std::shared_ptr<IIOLoader> processingFileLoader;
    std::shared_ptr<IIOSaver> fileSaver;
    CoreOptions options;
    std::function<std::unique_ptr<Builder>(std::shared_ptr<UIContext>)> makeBuilder;
    // After build, before the loop; inside the handlers. May be empty.
    std::function<void(Builder&)> beforeLoop;
    // Once the threads have ended, before the builder goes; may be empty.
    std::function<void(Builder&)> afterThreads;
};

// The event loop's result, or nullopt after a handled exception. Whatever
// ended the run, the workers are stopped and the four threads waited for
// before the builder and the core are destroyed: Qt aborts on destroying a
// running thread.
template <typename Builder>
std::optional<int> runCore(const CoreRun<Builder>& run)
{
    std::optional<int> result;
    std::unique_ptr<ApplicationCore> core;
    std::unique_ptr<Builder> builder;
    const bool made = runReportingErrors([&] {
        core = std::make_unique<ApplicationCore>(run.fileLoader, run.processingFileLoader, run.fileSaver, run.context,
                                                 run.options);
        builder = run.makeBuilder(run.context);
    });
    if (made) {
        int loopResult = 1;
        const bool ran = runReportingErrors([&] {
            core->start();
            builder->build();
            if (run.beforeLoop) run.beforeLoop(*builder);
            loopResult = QCoreApplication::exec();
        });
        if (ran) result = loopResult;
    }
    if (core) core->stopThreads();
    if (builder && run.afterThreads) run.afterThreads(*builder);
    builder.reset();
    core.reset();
    return result;
}

template <typename Builder>
int runProgram(int& argc, char** argv)
{
    CoreRun<Builder> run;
    run.context = std::make_shared<UIContext>();
    std::optional<Application> application;
    const bool applicationMade = runReportingErrorsWithoutApplication([&] {
        run.fileLoader = std::make_shared<IOLoader>();
        run.processingFileLoader = std::make_shared<IOLoader>();
        run.fileSaver = std::make_shared<IOSaver>();
        QCoreApplication::addLibraryPath(qtPluginsFolder());
        application.emplace(argc, argv);
    });
    if (!applicationMade) return 1;

    run.makeBuilder = [&application](std::shared_ptr<UIContext> context) {
        auto builder = std::make_unique<Builder>(std::move(context), nullptr);
        // A builder that takes an input path hears of the first file-open
        // event; connected before the core starts, so none is missed.
        if constexpr (requires(Builder & b, const QString& path) { b.assignInputPath(path); })
            QObject::connect(&*application, &Application::fileNameReceived, builder.get(), &Builder::assignInputPath);
        return builder;
    };
    const int result = runCore(run).value_or(1);
    application.reset();
    return result;
}
