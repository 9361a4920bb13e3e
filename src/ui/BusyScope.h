#pragma once

#include "platform/BlockedWait.h"

class QWidget;

namespace velocitor {

// A long step on the user-interface thread (the Go action's lookup, a verify-all tick, an
// import, a download). While a scope lives:
// - the program's visible windows show their controls disabled and keep repainting and
//   answering the desktop, as long as the step waits through ProcessEvents() or a platform
//   call that yields (a lookup, a transfer);
// - keyboard and mouse input given to those windows is dropped, also input that is still
//   queued when the step ends: nothing typed meanwhile is replayed afterwards;
// - a click on a window's close box takes effect only after the step.
// Windows opened during the step (a message box) take input as usual. Scopes nest; only the
// outermost one acts.
class BusyScope {
public:
    BusyScope() : BusyScope(nullptr) {}
    // The same, except that the window `exempt` keeps its input and its close box: a modal
    // window whose own button stops the step (the update window's Return during a transfer).
    explicit BusyScope(QWidget* exempt);
    // The same, except that `window` is not disabled as a whole: the step disables the controls
    // of it that it stops itself (the main window's Go), so that only they change their look.
    // Its input is dropped all the same.
    struct LeaveEnabled {
        QWidget* window;
    };
    explicit BusyScope(LeaveEnabled leave);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    static bool IsActive();
    // Repaints the windows and handles timers and the desktop's requests, dropping input.
    // Does nothing outside a scope.
    static void ProcessEvents();

private:
    BusyScope(QWidget* exempt, QWidget* leaveEnabled);

    bool outermost_ = false;
};

// The busy step as the adapters that wait see it: main() gives one to each of them.
class BusyWait final : public IBlockedWait {
public:
    bool Active() const override { return BusyScope::IsActive(); }
    void Yield() override { BusyScope::ProcessEvents(); }
};

} // namespace velocitor
