#pragma once
// The byte layout the plugin_entry target reads, shared with the seed writer
// so that the seeds stay readable when the layout grows.
//
//   config    bit 0 double, bits 1-2 pixel type (3 reads as 2), bits 3-5 the
//             operations (deconvolve, motion, lens; none means all), bit 6
//             lens defaults, bit 7 an image field edit follows the pixels
//   image     width-1 (mod 48), height-1 (mod 48), channel choice (mod 8 into
//             channelChoices), fill (mod 4: fillKinds), pixel byte count n,
//             n pixel bytes; [field, value] when config bit 7 is set
//   kernels   grid count choice (mod 8 into gridCounts), columns, rows
//             (1 + mod 4, 0 from 0xf0 on), kernel width-1 and height-1
//             (mod 9), shape (mod 4: kernelShapes), fault bits (faultBits);
//             the values of kernels of shape FromInput follow, one byte each
//   edits     [edit (mod editCount), operands] until the input ends

#include <cstdint>

namespace plugin_entry {

enum Config : std::uint8_t {
    UseDouble = 1,
    PixelShift = 1,
    RunDeconvolution = 1 << 3,
    RunMotion = 1 << 4,
    RunLens = 1 << 5,
    LensDefaults = 1 << 6,
    EditImage = 1 << 7,
};

inline constexpr std::uint8_t channelChoices[8] = {3, 3, 3, 1, 2, 4, 3, 0};
enum Fill : std::uint8_t { Pattern, Noise, Saturated, Flat };
inline constexpr std::uint8_t gridCounts[8] = {1, 3, 1, 3, 0, 2, 4, 1};
enum KernelShape : std::uint8_t { Delta, Box, Line, FromInput };
enum Fault : std::uint8_t {
    MissingKernel = 1,
    ExtraKernel = 2,
    OddKernelSize = 4,
    NaNValue = 8,
    InfValue = 16,
    EmptyKernel = 32,
    TwoChannelKernel = 64,
    OddGridSize = 128,
};

// Each edit reads the operand bytes named in its comment.
enum Edit : std::uint8_t {
    WindowOverlap,      // table index
    WindowGrid,         // columns, rows (mod 5)
    PsfSize,            // width, height (mod 12)
    Sharpness,          // table index
    Weights,            // field (mod 6), table index
    ChannelMode,        // value - 2 (mod 8)
    Region,             // mode - 1 (mod 6), then six size table indices
    ScaleFactor,        // table index
    Schedule,           // enabled, first length (mod 6), second length (mod 6), table indices
    WindowSelection,    // width, height (mod 7), fill table index, zero cell
    InitialKernels,     // columns, rows (mod 5), width-1, height-1 (mod 9), fault bits
    InitialImage,       // width, height (mod 64)
    BitsPerSample,      // table index
    Iterations,         // deconvolution iterations (mod 7), per scale + 1 (mod 4)
    InitialKernelSize,  // width, height (mod 10)
    Prediction,         // kind, gaussian size, sigma, bilateral size, two sigmas, shock count, step, tile
    Method,             // deconvolution method + 1 (mod 5)
    Correction,         // four signed table indices
    Flags,              // two bytes of switches
    Levels,             // field (mod 4), table index
    Shapes,             // window function + 1 (mod 6), convolution shape + 1 (mod 4)
    Cancel,             // poll count after which the host cancels (0 never)
    editCount
};

}  // namespace plugin_entry
