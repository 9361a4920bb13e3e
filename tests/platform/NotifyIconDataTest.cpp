/*
 * Checks the tray icon record byte by byte and the decoding of mouse messages that arrive as an X
 * position in twips. The record is copied into a byte array and read at fixed offsets, so a moved
 * or resized field fails even if its name still works. TipOf reads the tip back up to its NUL.
 */
#include "platform/NotifyIconData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velocitor {
namespace {

// ---- The icon record and the message decoding --------------------------------------------

uint32_t FieldAt(const unsigned char* bytes, size_t offset) {
    // memcpy reads the four bytes in the machine's own order, without needing an aligned address.
    uint32_t value = 0;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

TEST(NotifyIconData, RecordFieldsAndTipBytes) {
    const NotifyIconData record = MakeNotifyIconData(0x1234abcd, 0x0badf00d, "Velocitor 4.22");
    unsigned char bytes[sizeof(NotifyIconData)];
    std::memcpy(bytes, &record, sizeof bytes);

    ASSERT_EQ(sizeof bytes, 88u);
    EXPECT_EQ(FieldAt(bytes, 0), 88u);          // cbSize
    EXPECT_EQ(FieldAt(bytes, 4), 0x1234abcdu);  // hWnd
    EXPECT_EQ(FieldAt(bytes, 8), 1u);           // uID
    EXPECT_EQ(FieldAt(bytes, 12), 7u);          // uFlags: message, icon, tip
    EXPECT_EQ(FieldAt(bytes, 16), 512u);        // uCallbackMessage
    EXPECT_EQ(FieldAt(bytes, 20), 0x0badf00du); // hIcon

    const std::string tip(reinterpret_cast<const char*>(bytes + 24), 64);
    // The tip field has 64 bytes: 14 characters, the NUL and 49 blanks. What follows the NUL is
    // blanks, not zeros.
    EXPECT_EQ(tip, std::string("Velocitor 4.22") + '\0' + std::string(49, ' '));
    EXPECT_EQ(TipOf(record), "Velocitor 4.22");
}

TEST(NotifyIconData, LongTipIsCutSoTheNulFits) {
    const NotifyIconData record = MakeNotifyIconData(1, 2, std::string(100, 'x'));
    EXPECT_EQ(TipOf(record), std::string(63, 'x'));
    // 100 characters are cut to 63, which leaves the last of the 64 places for the NUL.
    EXPECT_EQ(record.szTip[63], '\0');
}

TEST(NotifyIconData, DecodesMouseMessageFromTwips) {
    struct Case {
        double x;
        double twipsPerPixel;
        int32_t message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {7725, 15, 515},                  // the double click at 96 dpi
        {7695, 15, 513},                  // left press
        {7680, 15, 512},                  // movement
        {7740, 15, 516},                  // right press
        {6180, 12, 515},                  // 120 dpi
        {7687.5, 15, 512},                // 512.5: ties go to the even neighbour
        {7702.5, 15, 514},                // 513.5
        {7717.5, 15, 514},                // 514.5
        {7732.5, 15, 516},                // 515.5
        {7724, 15, 515},                  // 514.93
        {7718, 15, 515},                  // 514.53
        {0, 15, 0},        {1e12, 15, 0}, // beyond 32 bits
        {nan, 15, 0},
    };
    // The message is X divided by the twips per pixel and rounded: 7725 / 15 = 515, and 7687.5 /
    // 15 = 512.5 gives 512. A NaN or a quotient too large for 32 bits, such as 1e12 / 15, gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeMouseMessage(c.x, c.twipsPerPixel), c.message)
            << "X = " << c.x << " at " << c.twipsPerPixel << " twips per pixel";
    }
}

} // namespace
} // namespace velocitor
