// The test host itself: the other tests trust what it serves and stores.

#include <gtest/gtest.h>

#include <cstring>

#include "photoshop/host/TestHost.h"

using namespace testhost;

// Goes through one host step by step, each request building on the record left by the one before,
// so the order of the blocks matters.
TEST(TestHost, ServesTheRequestedPlaneWithItsRowStride)
{
    // 16 bits, three columns, two rows and 6 extra bytes after each row.
    TestHost host({16, ImageKind::Rgb, 3, 2, 6});
    host.fillPattern();
    FilterRecord& record = host.record();
    record.bigDocumentData->PluginUsing32BitCoordinates = 1;
    // Rectangles are given as top, left, bottom, right, with the last two exclusive: two rows by
    // three columns is the whole image.
    record.bigDocumentData->inRect32 = {0, 0, 2, 3};
    record.inLoPlane = record.inHiPlane = 2;
    ASSERT_EQ(record.advanceState(), 0);
    // Three samples of two bytes plus the 6 extra bytes make 12. A reader that assumed tightly
    // packed rows would use 6.
    EXPECT_EQ(record.inRowBytes, 3 * 2 + 6);
    EXPECT_EQ(record.outData, nullptr);
    std::uint16_t v;
    // Second row, third column: 12 + 2 * 2 = 16 bytes from the start. The offset is counted in
    // bytes, hence the char pointer, and memcpy avoids reading a sample through a cast pointer.
    std::memcpy(&v, static_cast<char*>(record.inData) + record.inRowBytes + 2 * 2, 2);
    EXPECT_EQ(v, host.sample(2, 1, 2));
    EXPECT_EQ(host.requests.back(), "in 2 out -1");
    EXPECT_EQ(host.calls("advanceState"), 1);

    // Two planes at once, or a rectangle past the image, are refused.
    record.inHiPlane = 1;
    EXPECT_EQ(record.advanceState(), requestError);
    record.inHiPlane = 2;
    // Bottom 3 is one past the two rows; the plane range is back to a single plane, so the
    // rectangle is the reason for the refusal.
    record.bigDocumentData->inRect32 = {0, 0, 3, 3};
    EXPECT_EQ(record.advanceState(), requestError);

    // Without the 32-bit flag the 16-bit rectangle counts.
    record.bigDocumentData->PluginUsing32BitCoordinates = 0;
    // The 32-bit input rectangle still holds the refused {0, 0, 3, 3}; success here shows that it
    // is ignored. No 16-bit input rectangle was set, so inData comes back null.
    record.outRect = {0, 0, 2, 3};
    record.outLoPlane = record.outHiPlane = 0;
    ASSERT_EQ(record.advanceState(), 0);
    EXPECT_EQ(record.inData, nullptr);
    ASSERT_NE(record.outData, nullptr);
    static_cast<std::uint8_t*>(record.outData)[0] = 0xAB;
    EXPECT_NE(host.outputPlane(0), host.inputPlane(0));

    // The position counts from this call, not from the host's start, where four calls have already
    // been made. The failure happens once, and the call after it succeeds.
    host.failAdvanceStateAt(1, -7);
    EXPECT_EQ(record.advanceState(), -7);
    EXPECT_EQ(record.advanceState(), 0);
}

// The mode depends on depth as well as kind: the three Gray rows have one plane each but three
// different modes. An alpha channel raises the plane count to 4 and leaves the mode at RGB.
TEST(TestHost, KindsGiveTheirPlanesAndModes)
{
    struct Case {
        int depth;
        ImageKind kind;
        int planes;
        std::int16_t mode;
    } cases[] = {
        {8, ImageKind::Gray, 1, hostModeGrayScale},
        {16, ImageKind::Gray, 1, hostModeGray16},
        {32, ImageKind::Gray, 1, hostModeGray32},
        {8, ImageKind::RgbAlpha, 4, hostModeRgb},
        {16, ImageKind::Cmyk, 4, hostModeCmyk64},
        {8, ImageKind::Duotone, 1, hostModeDuotone},
        {16, ImageKind::Multichannel5, 5, hostModeMultichannel16},
    };
    for (const Case& c : cases) {
        TestHost host({c.depth, c.kind, 2, 2});
        EXPECT_EQ(host.record().planes, c.planes);
        EXPECT_EQ(host.record().imageMode, c.mode);
    }
}

TEST(TestHost, HandlesAndSuitesCountMisuse)
{
    TestHost host({});
    FilterRecord& record = host.record();
    HostHandle handle = record.handleProcs->newProc(24);
    ASSERT_NE(handle, nullptr);
    char* bytes = record.handleProcs->lockProc(handle, true);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(host.handles().lockCount(handle), 1);
    record.handleProcs->unlockProc(handle);
    record.handleProcs->disposeProc(handle);
    // Disposes of the same handle a second time on purpose: the host must count one misuse and
    // carry on, with the live count staying at 0.
    record.handleProcs->disposeProc(handle);
    EXPECT_EQ(host.handles().misuses, 1);
    EXPECT_EQ(host.handles().liveCount(), 0);

    const void* suite = nullptr;
    ASSERT_EQ(record.sSPBasic->AcquireSuite(handleSuiteName, handleSuiteVersion, &suite), 0);
    const auto* handles = static_cast<const HandleSuite*>(suite);
    HostHandle profile = host.handles().make({'a', 'b', 'c'});
    EXPECT_EQ(handles->GetSize(profile), 3);
    char* address = nullptr;
    // One function does both: true locks and hands out the address, false releases the lock. The
    // last argument may be null here.
    handles->SetLock(profile, true, &address, nullptr);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(std::string(address, 3), "abc");
    handles->SetLock(profile, false, &address, nullptr);
    EXPECT_EQ(host.handles().lockCount(profile), 0);
    // A version other than the one the host offers is refused, and the refused request still
    // counts as a call.
    EXPECT_NE(record.sSPBasic->AcquireSuite(handleSuiteName, 1, &suite), 0);
    EXPECT_EQ(host.calls("AcquireSuite"), 2);
}

// Items come back in the order they were put, and a value is fetched with the getter for its type
// after getKeyProc has moved to the item.
TEST(TestHost, DescriptorsRoundTripThroughTheProcedures)
{
    TestHost host({});
    DescriptorParameters& parameters = *host.record().descriptorParameters;
    WriteDescriptorToken writer = parameters.writeDescriptorProcs->openWriteDescriptorProc();
    ASSERT_NE(writer, nullptr);
    const double sharpness = -1.25;
    parameters.writeDescriptorProcs->putEnumeratedProc(writer, fourCharCode("psfS"), fourCharCode("psFt"),
                                                       fourCharCode("psfB"));
    parameters.writeDescriptorProcs->putFloatProc(writer, fourCharCode("shaP"), &sharpness);
    parameters.writeDescriptorProcs->putIntegerProc(writer, fourCharCode("deIn"), -3);
    HostHandle written = nullptr;
    ASSERT_EQ(parameters.writeDescriptorProcs->closeWriteDescriptorProc(writer, &written), 0);
    EXPECT_EQ(host.descriptorItems(written).size(), 3u);

    // The key list ends with a zero, which the host does not record, so two keys remain. deIn is
    // not listed and is still served as the third item below.
    const DescriptorKeyID expected[] = {fourCharCode("psfS"), fourCharCode("shaP"), 0};
    ReadDescriptorToken reader = parameters.readDescriptorProcs->openReadDescriptorProc(written, expected);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(host.lastExpectedKeys.size(), 2u);
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    ASSERT_TRUE(parameters.readDescriptorProcs->getKeyProc(reader, &key, &type, nullptr));
    DescriptorEnumID value = 0;
    double number = 0;
    // Asking for the wrong type gives an error but does not move on, so the right getter still
    // finds the same item on the next line.
    EXPECT_EQ(parameters.readDescriptorProcs->getFloatProc(reader, &number), typeMismatchError);
    ASSERT_EQ(parameters.readDescriptorProcs->getEnumeratedProc(reader, &value), 0);
    EXPECT_EQ(value, fourCharCode("psfB"));
    ASSERT_TRUE(parameters.readDescriptorProcs->getKeyProc(reader, &key, &type, nullptr));
    ASSERT_EQ(parameters.readDescriptorProcs->getFloatProc(reader, &number), 0);
    EXPECT_EQ(number, sharpness);
    std::int32_t integer = 0;
    ASSERT_TRUE(parameters.readDescriptorProcs->getKeyProc(reader, &key, &type, nullptr));
    ASSERT_EQ(parameters.readDescriptorProcs->getIntegerProc(reader, &integer), 0);
    EXPECT_EQ(integer, -3);
    EXPECT_FALSE(parameters.readDescriptorProcs->getKeyProc(reader, &key, &type, nullptr));
    // The chosen result is passed through by the close call, yet the token is released all the
    // same, as the open count of 0 shows.
    host.closeReadResult = -19;
    EXPECT_EQ(parameters.readDescriptorProcs->closeReadDescriptorProc(reader), -19);
    EXPECT_EQ(host.openReadTokens(), 0);
}
