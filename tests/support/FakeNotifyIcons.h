#pragma once

#include "platform/NotifyIcon.h"

#include <memory>
#include <vector>

namespace velocitor {

// The notification area for offscreen tests (there is none there): records the icons added
// and removed, and sends mouse messages to the icon that is present.
class FakeNotifyIcons : public INotifyIconFactory {
public:
    // False: there is no notification area, every add fails.
    bool available = true;
    int adds = 0;
    int removes = 0;
    std::vector<NotifyIconData> records; // one per add request, in order

    std::unique_ptr<INotifyIcon> Create() override;

    bool IconPresent() const { return present_; }
    // The icon's mouse message, as the adapter hands it to the owner.
    void Send(int32_t mouseMessage);
    // What a double-click delivers: the press, then the double click.
    void DoubleClick() {
        Send(513);
        Send(515);
    }

private:
    class Icon;
    bool present_ = false;
    INotifyIcon::Callback callback_;
};

} // namespace velocitor
