#pragma once

namespace velocitor {

// A long step on the user-interface thread (ui/BusyScope) sets these while it runs. Calls that
// block (a lookup, a transfer) wait in slices of at most BlockedWaitSliceMs and call
// YieldWhileBlocked() between them, so that the windows repaint meanwhile. Adapters that hand
// on the user's actions by a route other than window input (the notification icon) drop them
// while InputBlocked(). Outside a step both do nothing.
struct BlockedWaitHooks {
    void (*yield)() = nullptr;
    bool inputBlocked = false;
};

inline BlockedWaitHooks& CurrentBlockedWaitHooks() {
    static BlockedWaitHooks hooks;
    return hooks;
}

inline bool HasBlockedWaitYield() {
    return CurrentBlockedWaitHooks().yield != nullptr;
}

inline void YieldWhileBlocked() {
    if (auto yield = CurrentBlockedWaitHooks().yield) {
        yield();
    }
}

inline bool InputBlocked() {
    return CurrentBlockedWaitHooks().inputBlocked;
}

inline constexpr int BlockedWaitSliceMs = 15;

} // namespace velocitor
