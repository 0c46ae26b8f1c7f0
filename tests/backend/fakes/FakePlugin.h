#pragma once
// What a fake compute plug-in was asked, and the device it describes. Each
// fake module holds one record; tests reach it through the module's
// "fakePluginState" export. Modules stay loaded, so the counts add up over a
// whole test run: tests compare against a count taken before.

#include <cstddef>
#include <cstdint>

class ILogDelegate;
class ITransmitter;

// What one operation of a FakeWorkflowWrapper workflow was handed.
struct FakeCall {
    int count = 0;
    int sampleBits = 0;  // of the workflow variant that ran: 8, 16 or 32
    std::uint32_t bitsPerSample = 0;
    std::int32_t regionMode = -1;
    std::uint64_t regionCenterX = 0;
    std::uint64_t regionCenterY = 0;
    std::int64_t correctionX = 0;
    std::int64_t correctionY = 0;
    std::int64_t correctionWidth = 0;
    std::int64_t correctionHeight = 0;
    std::uint64_t psfSide = 0;
    std::uint64_t inputWidth = 0;
    std::uint64_t inputHeight = 0;
    std::size_t gridCount = 0;  // kernel grids handed to the deconvolution
    float kernelMark = 0;       // their first sample
};

struct FakePluginState {
    // Set by the test before loading: the one device's figures.
    std::uint64_t singlePrecisionFlops = 0;
    std::uint64_t doublePrecisionFlops = 0;
    bool supportsDouble = false;

    int initializeCalls = 0;
    int devicesCalls = 0;
    int createCalls = 0;
    int releaseCalls = 0;
    int hardwareDeleted = 0;
    ITransmitter* transmitter = nullptr;
    ILogDelegate* messageLog = nullptr;
    ILogDelegate* errorLog = nullptr;
    // The last createWorkflow's arguments.
    int vendorId = -1;
    int deviceId = -1;
    bool useDouble = false;
    int pixelType = -1;

    // FakeWorkflowWrapper's workflows. Estimations return grids of
    // psfSize kernels whose samples are the mark: one grid marked 1 (motion),
    // three marked 3 (lens). The deconvolution returns the input with its
    // samples set to kDeconvolvedMark: all of them, or for a lens call only
    // the correction rectangle when it is set and inside the image.
    static constexpr unsigned kDeconvolvedMark = 42;
    int workflowsDeleted = 0;
    int operationCalls = 0;  // every operation of every workflow
    FakeCall motionEstimation;
    FakeCall lensEstimation;
    FakeCall deconvolution;
    FakeCall deblur;
    // The operation of this number (counted by operationCalls, from 1) fails
    // or comes back cancelled.
    int failAtCall = 0;
    int cancelAtCall = 0;
    // Estimations poll the cancel flag through progress reports until it is
    // raised (at most 20 s, then they fail).
    bool estimationWaitsForCancel = false;
    // Sent by every estimation when not 0.
    int gpuWarningCode = 0;
    // The deconvolution hands back its input unchanged (for timing the host side).
    bool deconvolutionReturnsInput = false;
};

using FakePluginStateFunction = FakePluginState* (*)();
