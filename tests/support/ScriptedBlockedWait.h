#pragma once

#include "platform/BlockedWait.h"

#include <functional>
#include <utility>

namespace velocitor {

// A busy step as an adapter sees it, for tests of the adapter alone: always active, and each
// yield is counted and runs the test's action (an abort, a second lookup).
class ScriptedBlockedWait final : public IBlockedWait {
public:
    explicit ScriptedBlockedWait(std::function<void()> onYield = {})
        : onYield_(std::move(onYield)) {}

    bool Active() const override { return true; }
    void Yield() override {
        ++yields_;
        if (onYield_) {
            onYield_();
        }
    }
    int Yields() const { return yields_; }

private:
    std::function<void()> onYield_;
    int yields_ = 0;
};

} // namespace velocitor
