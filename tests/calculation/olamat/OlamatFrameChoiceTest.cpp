// The overlap-add frame is decided by a cost of the size alone: another
// process picks the same frames, and the cost steers away from the slow
// odd lengths that a bare "first smooth length" rule would take.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "calculation/olamat/OlamatFftSize.h"

namespace {
using Size = GeneralSize<std::size_t>;

// Window + PSF - 1 of small and large windows, square and not.
const std::vector<Size> minima = {{704, 590},  {286, 286}, {543, 543}, {160, 140}, {1100, 900}, {380, 260},
                                  {1030, 770}, {201, 201}, {629, 681}, {95, 71},   {47, 33},    {4030, 3030},
                                  {333, 222},  {517, 389}, {250, 250}, {128, 120}};

std::vector<Size> choices()
{
    std::vector<Size> chosen;
    for (const Size& m : minima) chosen.push_back(olamatFftSize(m));
    return chosen;
}

TEST(OlamatFrameChoiceTest, AnotherProcessPicksTheSameFrames)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::vector<Size> chosen = choices();
        const auto bytes = static_cast<ssize_t>(chosen.size() * sizeof(Size));
        ::_exit(::write(pipeEnds[1], chosen.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::vector<Size> theirs(minima.size());
    std::size_t got = 0;
    auto* out = reinterpret_cast<char*>(theirs.data());
    for (ssize_t n; got < theirs.size() * sizeof(Size) && (n = ::read(pipeEnds[0], out + got, 4096)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, theirs.size() * sizeof(Size));
    const std::vector<Size> ours = choices();
    for (std::size_t k = 0; k < minima.size(); ++k)
        EXPECT_EQ(std::make_pair(ours[k].width, ours[k].height), std::make_pair(theirs[k].width, theirs[k].height))
            << "for " << minima[k].width << "x" << minima[k].height;
}

// A length without a factor of 2 runs several times slower per element than
// an even neighbour: the cost must prefer the even one a few steps further.
TEST(OlamatFrameChoiceTest, OddLengthsGiveWayToNearbyEvenOnes)
{
    for (const Size& minimum : {Size{243, 243}, Size{625, 625}, Size{343, 128}, Size{128, 675}, Size{1029, 1029}}) {
        const Size chosen = olamatFftSize(minimum);
        EXPECT_EQ(chosen.width % 2, 0u) << minimum.width << "x" << minimum.height;
        EXPECT_EQ(chosen.height % 2, 0u) << minimum.width << "x" << minimum.height;
        EXPECT_LE(chosen.width, nthSevenSmoothFrom(minimum.width, 4));
        EXPECT_LE(chosen.height, nthSevenSmoothFrom(minimum.height, 4));
        EXPECT_LE(olamatFrameCost(chosen),
                  olamatFrameCost(Size{nthSevenSmoothFrom(minimum.width, 1), nthSevenSmoothFrom(minimum.height, 1)}));
    }
}

}  // namespace
