/*
 * An in-memory notification area that holds at most one icon. Create hands out Icon objects that
 * write their adds and removes straight into the shared area. Send passes a mouse message to the
 * callback of the icon now present.
 */
#include "support/FakeNotifyIcons.h"

#include <gtest/gtest.h>

namespace velocitor {

// Keeps a reference to the area and uses it even in its destructor, so the area must outlive its
// icons.
class FakeNotifyIcons::Icon : public INotifyIcon {
public:
    explicit Icon(FakeNotifyIcons& area) : area_(area) {}
    ~Icon() override { Remove(); }

    bool Add(const NotifyIconData& record, Callback callback) override {
        ++area_.adds;
        area_.records.push_back(record);
        if (!area_.available) {
            return false;
        }
        EXPECT_FALSE(area_.present_) << "a second icon was added";
        area_.present_ = true;
        area_.callback_ = std::move(callback);
        mine_ = true;
        return true;
    }

    void Remove() override {
        // Only the icon that was added may clear the area; a refused or already removed one
        // changes nothing.
        if (!mine_) {
            return;
        }
        mine_ = false;
        ++area_.removes;
        area_.present_ = false;
        area_.callback_ = nullptr;
    }

private:
    FakeNotifyIcons& area_;
    bool mine_ = false;
};

std::unique_ptr<INotifyIcon> FakeNotifyIcons::Create() {
    return std::make_unique<Icon>(*this);
}

void FakeNotifyIcons::Send(int32_t mouseMessage) {
    // A failed ASSERT returns from Send, so an empty callback is not called.
    ASSERT_TRUE(present_) << "no icon to send message " << mouseMessage << " to";
    // A copy: the handler may remove the icon while it runs.
    INotifyIcon::Callback callback = callback_;
    callback(mouseMessage);
}

} // namespace velocitor
