// The plug-in's only exports. Everything else is hidden: the programs reach
// the plug-in through the interfaces initializePlugin hands out.

#include <cstdint>

#include "interface/Log.h"
#include "platform/FftwPlans.h"
#include "plugin/CudaHardware.h"

class ILogDelegate;
class ITransmitter;

extern "C" {

// Asks the NVIDIA driver to run the process's CUDA work on the discrete GPU.
__attribute__((visibility("default"))) std::uint32_t NvOptimusEnablementCuda = 1;

// The host owns the transmitter and both log delegates and keeps them alive
// while the plug-in is loaded. Null log delegates select the file fallback.
__attribute__((visibility("default"))) IHardware* initializePlugin(ITransmitter* transmitter, ILogDelegate* messageLog,
                                                                   ILogDelegate* errorLog)
{
    try {
        setMessageLogDelegate(messageLog);
        setErrorLogDelegate(errorLog);
        makeFftwPlannerThreadSafe();
        return new CudaHardware(transmitter);
    } catch (...) {
        // Nothing may cross the C entry: the host is told by a null device.
        const Status status = statusOfCurrentException();
        try {
            ErrorLog(1) << status.title << status.message;
        } catch (...) {
        }
        return nullptr;
    }
}
}
