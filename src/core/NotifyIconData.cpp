/*
 * Fills the tray icon's fixed-size record and decodes its mouse events: the callback message is a
 * mouse move, so the real message number arrives as that move's X.
 */
#include "core/NotifyIconData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velocitor {

std::string TrayTipText(int versionMajor, int versionMinor) {
    return "Velocitor " + std::to_string(versionMajor) + "." + std::to_string(versionMinor);
}

NotifyIconData MakeNotifyIconData(uint32_t window, uint32_t icon, int versionMajor,
                                  int versionMinor) {
    NotifyIconData record;
    record.cbSize = sizeof(NotifyIconData);
    record.hWnd = window;
    record.uID = 1;
    record.uFlags = NotifyIconData::NifMessage | NotifyIconData::NifIcon | NotifyIconData::NifTip;
    record.uCallbackMessage = MouseMessage::Move;
    record.hIcon = icon;

    const std::string tip = TrayTipText(versionMajor, versionMinor);
    // "Velocitor 4.22" has 14 characters, so the NUL lands at index 14 and spaces fill 15 to 63.
    const size_t length = std::min(tip.size(), sizeof(record.szTip) - 1);
    std::memset(record.szTip, ' ', sizeof(record.szTip));
    std::memcpy(record.szTip, tip.data(), length);
    record.szTip[length] = '\0';
    return record;
}

std::string TipOf(const NotifyIconData& record) {
    const char* end = std::find(std::begin(record.szTip), std::end(record.szTip), '\0');
    return std::string(std::begin(record.szTip), end);
}

int32_t DecodeMouseMessage(double x, double twipsPerPixel) {
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const double number = std::nearbyint(x / twipsPerPixel);
    // Written as a negation so that NaN, which fails both comparisons, is caught too; casting such
    // values would be undefined.
    if (!(number >= -2147483648.0 && number <= 2147483647.0)) {
        return 0;
    }
    return static_cast<int32_t>(number);
}

} // namespace velocitor
