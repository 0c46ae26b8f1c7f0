// The wisdom file under processes that plan at the same time, and under a
// link planted where a writer might put its temporary file.

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FftwPlans.h"

namespace {

// Points the cache folder at a fresh folder while it lives.
class CacheFolder {
public:
    explicit CacheFolder(const std::string& name)
        : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(folder);
        if (const char* before = std::getenv("XDG_CACHE_HOME")) saved = before;
        hadValue = std::getenv("XDG_CACHE_HOME") != nullptr;
        ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    }
    ~CacheFolder()
    {
        if (hadValue)
            ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(folder);
    }
    const std::filesystem::path folder;

private:
    std::string saved;
    bool hadValue = false;
};

// Plans a measured 3 x width forward transform, as the olamat engine does.
bool planMeasured(int width)
{
    float* in = fftwf_alloc_real(3 * static_cast<std::size_t>(width + 2));
    float* out = fftwf_alloc_real(3 * static_cast<std::size_t>(width + 2));
    const bool planned =
        FftwPlan<float>::find(FftwDirection::RealToComplex, width, 3, in, out, FftwPlanning::Measure) != nullptr;
    fftwf_free(in);
    fftwf_free(out);
    return planned;
}

// The first `count` widths from 64 with no prime factor above 7, quick to measure.
std::vector<int> quickWidths(std::size_t count)
{
    std::vector<int> widths;
    for (int n = 64; widths.size() < count; ++n) {
        int rest = n;
        for (int p : {2, 3, 5, 7})
            while (rest % p == 0) rest /= p;
        if (rest == 1) widths.push_back(n);
    }
    return widths;
}

// Runs `child` in a forked process and returns its exit status (-1 if it
// did not exit normally). The child only plans: no OpenMP, no test macros.
template <typename F>
pid_t forkChild(F child)
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    return pid;
}
int exitStatus(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Each process merges the wisdom on disk before it writes, so none of the
// sizes planned by processes running at once is lost.
TEST(FftwWisdomTest, ProcessesPlanningAtOnceLoseNoSize)
{
    const CacheFolder cache("velkaro-wisdom-merge");
    constexpr int processes = 8, sizesPerProcess = 6;
    const std::vector<int> widths = quickWidths(processes * sizesPerProcess);
    // All children start planning when the parent closes the pipe.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
        children.push_back(forkChild([&] {
            ::close(start[1]);
            char byte;
            while (::read(start[0], &byte, 1) > 0) {}
            for (int i = 0; i < sizesPerProcess; ++i)
                if (!planMeasured(widths[p * sizesPerProcess + i])) return 1;
            return 0;
        }));
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) EXPECT_EQ(exitStatus(child), 0);

    // A fresh reader of the file alone finds a plan for every size.
    const std::string path = fftwWisdomPath<float>();
    const int missing = exitStatus(forkChild([&] {
        // As every planner of ours: FFTW's threads first, without which wisdom
        // naming their solvers does not import.
        makeFftwPlannerThreadSafe();
        fftwf_forget_wisdom();
        if (!fftwf_import_wisdom_from_filename(path.c_str())) return 100;
        float* in = fftwf_alloc_real(4096);
        float* out = fftwf_alloc_real(4096);
        int absent = 0;
        for (int width : widths) {
            fftwf_plan plan = fftwf_plan_dft_r2c_2d(3, width, in, reinterpret_cast<fftwf_complex*>(out),
                                                    FFTW_MEASURE | FFTW_WISDOM_ONLY);
            if (plan)
                fftwf_destroy_plan(plan);
            else
                ++absent;
        }
        return absent;
    }));
    EXPECT_EQ(missing, 0) << "of " << processes * sizesPerProcess << " sizes";
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(cache.folder / "Velkaro+")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "fftw-wisdom-float" || name == "fftw-wisdom-float.lock") << name;
    }
}

// A link planted where a fixed temporary name would be is never written through.
TEST(FftwWisdomTest, ALinkAtTheOldTemporaryNameIsNotFollowed)
{
    const CacheFolder cache("velkaro-wisdom-link");
    const std::string path = fftwWisdomPath<float>();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::filesystem::path victim = cache.folder / "victim";
    std::ofstream(victim) << "keep me";
    std::filesystem::create_symlink(victim, path + ".new");

    ASSERT_TRUE(planMeasured(384));
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

}  // namespace
