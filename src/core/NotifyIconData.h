#pragma once

#include <cstdint>
#include <string>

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

// "Velocitor " followed by the version text, e.g. "Velocitor 4.22".
std::string TrayTipText(int versionMajor, int versionMinor);

// The record the tray window adds: size 88, the owner window, identifier 1, flags 7 (message,
// icon and tip valid), callback message 512, the icon, and the tip followed by one NUL, the
// rest of the 64 tip bytes spaces. A tip too long for the field is cut so that the NUL fits.
NotifyIconData MakeNotifyIconData(uint32_t window, uint32_t icon, int versionMajor,
                                  int versionMinor);

// The tip as text: the bytes of szTip up to the first NUL.
std::string TipOf(const NotifyIconData& record);

// The icon's mouse message arrives as the horizontal coordinate X of a mouse move, in twips:
// X divided by the screen's twips per pixel, rounded to the nearest integer with ties to even,
// gives the message number back. A value outside the 32-bit range (or no number at all)
// decodes to 0, which no handler acts on.
int32_t DecodeMouseMessage(double x, double twipsPerPixel);

} // namespace velocitor
