/*
 * Checks how suffixes are classified and how the file dialog filter strings are built. The filters
 * are compared as exact text, including the space before each closing bracket.
 */
#include <gtest/gtest.h>

#include "pipeline/SupportedFormats.h"

TEST(SupportedFormats, SuffixesWithoutRegardToCase)
{
    const SupportedFormats formats;
    for (const char* suffix : {"jpg", "Jpeg", "nef", "TIF", "bmp", "x3f"})
        EXPECT_TRUE(formats.isSupported(suffix)) << suffix;
    // "tiff2" and "jp" overlap with known suffixes, so they show that a suffix has to match as a
    // whole.
    for (const char* suffix : {"gif", "", "tiff2", "jp"}) EXPECT_FALSE(formats.isSupported(suffix)) << suffix;
    EXPECT_TRUE(formats.isRaw("cr2"));
    EXPECT_FALSE(formats.isRaw("png"));
    // A raw suffix is replaced by TIFF for output, while a common one comes back unchanged.
    EXPECT_EQ(formats.outputFormat("cr2"), "TIFF");
    EXPECT_EQ(formats.outputFormat("jpg"), "jpg");
}

TEST(SupportedFormats, FiltersKeepTheListOrder)
{
    const SupportedFormats formats;
    EXPECT_EQ(formats.commonFilter(), "Common images (*.BMP *.JPEG *.JPG *.JPE *.PNG *.TIFF *.TIF )");
    EXPECT_EQ(formats.rawFilter(),
              "RAW images (*.3FR *.ARW *.CR2 *.CRW *.DCR *.DNG *.ERF *.IIQ *.K25 *.KDC *.MDC *.MEF *.MRW *.NEF *.NRW "
              "*.ORF *.PEF *.RAF *.RAW *.RW2 *.SR2 *.SRF *.X3F )");
    EXPECT_TRUE(formats.allFormatsFilter().startsWith("All supported image formats (*.BMP *.JPEG"));
    EXPECT_TRUE(formats.allFormatsFilter().endsWith(
        "*.TIF *.3FR *.ARW *.CR2 *.CRW *.DCR *.DNG *.ERF *.IIQ *.K25 *.KDC *.MDC *.MEF *.MRW *.NEF *.NRW *.ORF *.PEF "
        "*.RAF *.RAW *.RW2 *.SR2 *.SRF *.X3F )"));
    // Qt file dialogs separate filters with two semicolons, and the combined filter comes first.
    EXPECT_EQ(formats.fileDialogFilter(),
              formats.allFormatsFilter() + ";;" + formats.commonFilter() + ";;" + formats.rawFilter());
}
