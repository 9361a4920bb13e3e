#pragma once

#include "platform/NotifyIconData.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace velocitor {

// One icon in the notification area (Shell_NotifyIconA). The owner hands in the record and a
// callback; each mouse message of the icon (513 press, 515 double click, 516 right press, ...)
// reaches the callback as its message number.
class INotifyIcon {
public:
    using Callback = std::function<void(int32_t mouseMessage)>;

    virtual ~INotifyIcon() = default;
    // NIM_ADD. False when the icon could not be put into the notification area (for example
    // when there is none).
    virtual bool Add(const NotifyIconData& record, Callback callback) = 0;
    // NIM_DELETE; nothing happens when the icon is not there.
    virtual void Remove() = 0;
};

// Makes one icon for each tray window that is loaded.
class INotifyIconFactory {
public:
    virtual ~INotifyIconFactory() = default;
    virtual std::unique_ptr<INotifyIcon> Create() = 0;
};

} // namespace velocitor
