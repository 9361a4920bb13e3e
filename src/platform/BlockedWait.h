#pragma once

namespace velocitor {

// A long step on the user-interface thread (ui/BusyScope) is Active() while it runs. Adapters
// that block (a lookup, a transfer, the hosts helper) wait in slices of at most
// BlockedWaitSliceMs while it is active and call Yield() between them, so that the windows
// repaint meanwhile. Adapters that hand on the user's actions by a route other than window
// input (the notification icon) drop them while it is active. main() gives every such adapter
// the one the windows use.
class IBlockedWait {
public:
    virtual ~IBlockedWait() = default;

    virtual bool Active() const = 0;
    // Repaints the windows and answers the desktop, dropping input. Does nothing when not
    // Active().
    virtual void Yield() = 0;
};

// For adapters used where no window waits with them (tools, benchmarks, tests of the adapter
// alone): never active.
inline IBlockedWait& NoBlockedWait() {
    class Never final : public IBlockedWait {
    public:
        bool Active() const override { return false; }
        void Yield() override {}
    };
    static Never never;
    return never;
}

inline constexpr int BlockedWaitSliceMs = 15;

} // namespace velocitor
