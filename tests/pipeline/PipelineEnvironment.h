#pragma once
// The pipeline tests run in a fresh temporary home (XDG folders inside it)
// with an offscreen QGuiApplication, and share the fakes and recorders below.

#include <QImage>
#include <QMap>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "backend/IProcessingBackend.h"
#include "pipeline/IIOLoader.h"
#include "pipeline/IIOSaver.h"

namespace pipelinetest {

const std::string& root();

// w x h RGB 8-bit unit whose samples count up from seed.
ProcessingImage unit(int width, int height, int seed = 0);

// Lines appended from any thread; waits until a count is reached.
class Recorder {
public:
    void add(const std::string& line);
    std::vector<std::string> lines() const;
    std::size_t count() const;
    // False after the timeout.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    // Guards all: lines appended by workers, read by the test.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> all;
};

// Opens once the test calls open(); every wait() before blocks.
class Gate {
public:
    void open();
    void wait();
    // Blocks until someone waits at the gate.
    void waitForArrival();

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false;
    bool arrived = false;
};

class FakeLoader : public IIOLoader {
public:
    ProcessingImage load(const QString& path) override;
    QImage loadThumbnail(const QString& path, QSize* imageSize, QString* description) override;

    // Set before the worker runs.
    ProcessingImage image;
    QImage thumbnail;
    // Per path, before thumbnail.
    QMap<QString, QImage> thumbnailsByPath;
    QSize thumbnailImageSize{-1, -1};
    QString thumbnailDescription;
    Gate* loadGate = nullptr;
    std::atomic<int> loads{0}, thumbnailLoads{0};
};

class CountingSaver : public IIOSaver {
public:
    explicit CountingSaver(bool fails = false) : fails(fails) {}
    bool save(const ProcessingImage& image, const QString& path) override;

    const bool fails;
    std::atomic<int> saves{0};
    Recorder* order = nullptr;
    std::string name;
};

// Returns the input, or throws what the task's hash asks for:
// "runtime", "status", "cstring", "other", "cancel" (waits for cancel()),
// "block" (waits at the gate).
class FakeBackend : public IProcessingBackend {
public:
    ProcessingImage process(const ProcessingImage& image, UIParameters parameters, const QString& imageHash,
                            const QString& projectName, bool pasteSelection) override;
    void cancel() override;
    void clearCancel() override;
    void resetProgressValue() override { ++resets; }

    Gate gate;
    std::atomic<int> resets{0}, cancels{0}, cancelClears{0}, calls{0};
    std::atomic<int> lastPsfSize{-1};

private:
    std::mutex mutex;
    std::condition_variable cancelled;
    bool cancelFlag = false;
};

}  // namespace pipelinetest
