/*
 * Ties a sample type and pixel type to the arguments that select them at run time, then holds a
 * device and its workflow for one test's scope. Session takes both the creation arguments and the
 * cast from one Instance, so they stay in step.
 */
#pragma once
// The six precision and pixel-depth instances of the plug-in, and a workflow
// made for one the way the host makes it, on real CPU engines.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "interface/ICalculationWorkflow.h"
#include "plugin/CudaHardware.h"
#include "support/FakeCudaRuntime.h"

template <typename TT, typename PP, int pixelType>
struct Instance {
    using T = TT;
    using P = PP;
    static constexpr int type = pixelType;
    static constexpr bool useDouble = std::is_same_v<TT, double>;
    // Pixel width from the storage type: unsigned short gives 2 * 8 = 16.
    static constexpr std::uint32_t bits = sizeof(PP) * 8;
};

using PluginInstances = ::testing::Types<Instance<float, unsigned char, 0>, Instance<float, unsigned short, 1>,
                                         Instance<float, unsigned int, 2>, Instance<double, unsigned char, 0>,
                                         Instance<double, unsigned short, 1>, Instance<double, unsigned int, 2>>;

template <typename I>
class Session {
public:
    using T = typename I::T;
    using P = typename I::P;
    // Declared first, so it is constructed before the hardware and destroyed after it.
    FakeCudaRuntime runtime;
    std::unique_ptr<CudaHardware> hardware;
    std::unique_ptr<ICalculationWorkflow<T, P>> workflow;

    explicit Session(ITransmitter* transmitter) : hardware(std::make_unique<CudaHardware>(transmitter))
    {
        Status err;
        void* made = hardware->createWorkflow(0, 0, I::useDouble, I::type, err);
        EXPECT_FALSE(err.isError) << err.title;
        // The void pointer carries no type, so T and P must match the flags passed above.
        workflow.reset(static_cast<ICalculationWorkflow<T, P>*>(made));
    }
    ~Session()
    {
        // The workflow goes before its device is released; the hardware object itself is freed
        // afterwards, as a member.
        workflow.reset();
        hardware->releaseDevice();
    }
};
