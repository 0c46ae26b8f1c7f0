// The same deconvolution with given kernels, run in two fresh processes,
// gives the same bytes: the FFT frame of the overlap-add products is decided
// by the size alone, never by timing, and overlapping windows are summed in
// one order whichever tile worker finishes first. The test runs its own
// program twice as the children.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PluginSession.h"
#include "interface/ICalculationWorkflow.h"
#include "plugin/RecordingTransmitter.h"
#include "support/PhotoImages.h"
#include "support/Photos.h"

extern char** environ;

namespace {

using Size = GeneralSize<std::size_t>;
using I = Instance<float, unsigned short, 1>;
constexpr const char* outputVariable = "VELK_REPEATABLE_OUTPUT";

// A blurred colour crop deconvolved by each method, with one window (as for
// camera shake) and with a 3 x 2 grid of overlapping windows. Returns the
// output samples of all six, one after the other.
std::vector<unsigned short> deconvolveOnce()
{
    const Photo gray = loadPhoto("coins.png");
    Photo sharp{280, 220, 3, std::vector<double>(280 * 220 * 3)};
    for (std::size_t y = 0; y < sharp.height; ++y)
        for (std::size_t x = 0; x < sharp.width; ++x)
            for (std::size_t c = 0; c < 3; ++c) sharp.at(x, y, c) = gray.at(x + 50, y + 40) * (0.7 + 0.1 * c);
    const Kernel shake = shakeKernel(9);
    Photo blurred = blurNaive(sharp, shake);
    addNoise(blurred, 0.01);
    RawImage<float> kernel(Size{shake.width, shake.height});
    for (std::size_t i = 0; i < shake.values.size(); ++i) kernel.data()[i] = static_cast<float>(shake.values[i]);

    RecordingTransmitter transmitter;
    Session<I> session(&transmitter);
    std::vector<unsigned short> samples;
    for (const Size grid : {Size{1, 1}, Size{3, 2}})
        for (std::int32_t method : {0, 1, 2}) {
            CalculationParameters<float> p;
            p.motionDefaults();
            p.bitsPerSample = I::bits;
            p.psfSize = {9, 9};
            p.deconvolutionMethod = method;
            // The kernel grid is the window grid only for a blur that varies.
            p.spatiallyVarying = grid != Size{1, 1};
            p.iterations = 6;
            const std::deque<ImageGrid<float>> kernels{ImageGrid<float>(kernel, grid)};
            IntImage<unsigned short> output;
            const Status status =
                session.workflow->deconvolveWithPsfs(toIntImage<unsigned short>(blurred), kernels, p, output);
            EXPECT_FALSE(status.isError) << "method " << method << " grid " << grid.width << ": " << status.title
                                         << ": " << status.message;
            if (status.isError || !output.data()) return {};
            samples.insert(samples.end(), output.data(), output.data() + output.elementCount);
        }
    return samples;
}

// Runs this test in a child program that writes its output to `file`.
bool runChild(const std::string& file)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(std::string(outputVariable) + "=", 0) != 0) environment.emplace_back(*e);
    environment.push_back(std::string(outputVariable) + "=" + file);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=RepeatableOutputTest.TwoProcessesGiveTheSameBytes";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RepeatableOutputTest, TwoProcessesGiveTheSameBytes)
{
    if (const char* file = std::getenv(outputVariable)) {
        // The child's part: compute and write the samples.
        const std::vector<unsigned short> samples = deconvolveOnce();
        ASSERT_FALSE(samples.empty());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size() * sizeof(unsigned short)));
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velkaro-repeat-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(runChild((folder / "first").string()));
    ASSERT_TRUE(runChild((folder / "second").string()));
    const std::string first = contentsOf(folder / "first"), second = contentsOf(folder / "second");
    std::filesystem::remove_all(folder);
    constexpr std::size_t bytesPerRun = 280u * 220u * 3u * sizeof(unsigned short);
    ASSERT_EQ(first.size(), 6 * bytesPerRun);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t run = 0; run < 6; ++run) {
        std::size_t differing = 0;
        for (std::size_t k = run * bytesPerRun; k < (run + 1) * bytesPerRun; ++k)
            differing += first[k] != second[k] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << (run < 3 ? "one window" : "3 x 2 windows") << ", method " << run % 3;
    }
}

}  // namespace
