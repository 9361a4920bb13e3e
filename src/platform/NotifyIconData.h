#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velocitor {

// The mouse messages that the notification icon hands to its owner window.
namespace MouseMessage {
inline constexpr int32_t Move = 512;             // WM_MOUSEMOVE, also the icon's callback message
inline constexpr int32_t LeftDown = 513;         // WM_LBUTTONDOWN
inline constexpr int32_t LeftUp = 514;           // WM_LBUTTONUP
inline constexpr int32_t LeftDoubleClick = 515;  // WM_LBUTTONDBLCLK
inline constexpr int32_t RightDown = 516;        // WM_RBUTTONDOWN
inline constexpr int32_t RightUp = 517;          // WM_RBUTTONUP
inline constexpr int32_t RightDoubleClick = 518; // WM_RBUTTONDBLCLK
inline constexpr int32_t MiddleDown = 519;       // WM_MBUTTONDOWN
} // namespace MouseMessage

// The notification icon's record in its 8-bit-character form (NOTIFYICONDATA), 88 bytes with
// the fields in this order. Handles are 32 bits wide, as on the system it was laid out for.
struct NotifyIconData {
    static constexpr uint32_t NifMessage = 1;
    static constexpr uint32_t NifIcon = 2;
    static constexpr uint32_t NifTip = 4;

    uint32_t cbSize = 0;
    uint32_t hWnd = 0;
    uint32_t uID = 0;
    uint32_t uFlags = 0;
    uint32_t uCallbackMessage = 0;
    uint32_t hIcon = 0;
    char szTip[64] = {};
};
static_assert(sizeof(NotifyIconData) == 88);

// The record the tray window adds: size 88, the owner window, identifier 1, flags 7 (message,
// icon and tip valid), callback message 512, the icon, and the tip followed by one NUL, the
// rest of the 64 tip bytes spaces. A tip too long for the field is cut so that the NUL fits.
inline NotifyIconData MakeNotifyIconData(uint32_t window, uint32_t icon, std::string_view tip) {
    NotifyIconData record;
    record.cbSize = sizeof(NotifyIconData);
    record.hWnd = window;
    record.uID = 1;
    record.uFlags = NotifyIconData::NifMessage | NotifyIconData::NifIcon | NotifyIconData::NifTip;
    record.uCallbackMessage = MouseMessage::Move;
    record.hIcon = icon;
    const std::size_t length = std::min(tip.size(), sizeof(record.szTip) - 1);
    std::memset(record.szTip, ' ', sizeof(record.szTip));
    std::memcpy(record.szTip, tip.data(), length);
    record.szTip[length] = '\0';
    return record;
}

// The tip as text: the bytes of szTip up to the first NUL.
inline std::string TipOf(const NotifyIconData& record) {
    const char* end = std::find(std::begin(record.szTip), std::end(record.szTip), '\0');
    return std::string(std::begin(record.szTip), end);
}

// The icon's mouse message arrives as the horizontal coordinate X of a mouse move, in twips:
// X divided by the screen's twips per pixel, rounded to the nearest integer with ties to even,
// gives the message number back. A value outside the 32-bit range (or no number at all)
// decodes to 0, which no handler acts on.
inline int32_t DecodeMouseMessage(double x, double twipsPerPixel) {
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const double number = std::nearbyint(x / twipsPerPixel);
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) {
        return 0;
    }
    return static_cast<int32_t>(number);
}

} // namespace velocitor
