#pragma once
// The program's start-up sequence, once over the user-interface builder:
// context, file loaders and saver, Qt plug-in path, Application, core,
// builder (and, for a builder that takes an input path, the file-open
// signal to it); then start, build and the event loop inside the top-level
// handlers. Returns the event loop's result, or 1 after a handled exception.

#include <QCoreApplication>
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

template <typename Builder>
int runProgram(int& argc, char** argv)
{
    auto context = std::make_shared<UIContext>();
    std::shared_ptr<IIOLoader> fileLoader;
    std::shared_ptr<IIOLoader> processingFileLoader;
    std::shared_ptr<IIOSaver> fileSaver;
    std::optional<Application> application;
    const bool applicationMade = runReportingErrorsWithoutApplication([&] {
        fileLoader = std::make_shared<IOLoader>();
        processingFileLoader = std::make_shared<IOLoader>();
        fileSaver = std::make_shared<IOSaver>();
        QCoreApplication::addLibraryPath(qtPluginsFolder());
        application.emplace(argc, argv);
    });
    if (!applicationMade) return 1;

    int result = 1;
    {
        std::unique_ptr<ApplicationCore> core;
        std::unique_ptr<Builder> builder;
        const bool made = runReportingErrors([&] {
            core = std::make_unique<ApplicationCore>(fileLoader, processingFileLoader, fileSaver, context);
            builder = std::make_unique<Builder>(context, nullptr);
            // A builder that takes an input path hears of the first file-open
            // event; connected before the core starts, so none is missed.
            if constexpr (requires(Builder & b, const QString& path) { b.assignInputPath(path); })
                QObject::connect(&*application, &Application::fileNameReceived, builder.get(),
                                 &Builder::assignInputPath);
        });
        if (made) {
            const bool ran = runReportingErrors([&] {
                core->start();
                builder->build();
                result = application->exec();
            });
            if (!ran) result = 1;
        }
        // Qt aborts on destroying a running thread: whatever ended the loop,
        // the workers are stopped and waited for before the core goes.
        if (core) core->stopThreads();
        builder.reset();
        core.reset();
    }
    application.reset();
    return result;
}
