#pragma once

#include <string>

namespace velocitor {

// Visual Basic style message-box flags: buttons + icon + default button, added together.
namespace Mb {
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int YesNo = 4;
inline constexpr int Critical = 16; // stop icon
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton1 = 0;
inline constexpr int DefaultButton2 = 256;
} // namespace Mb

// Answers, as the message box returns them.
namespace MbResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MbResult

inline constexpr const char* ProgramTitle = "Velocitor";

// Modal message box. An empty title means the program's title.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual int Show(const std::string& text, int flags, const std::string& title) = 0;
};

} // namespace velocitor
