#pragma once

namespace velocitor {

// The scrolling strip of the About box: the top of the strip in twips of its viewport, and
// whether the timer runs. The strip scrolls in from below the viewport, upwards, and starts
// again from below once it has left the viewport at the top.
class AboutScroll {
public:
    static constexpr double StartTop = 3195;
    static constexpr double Step = 20;
    static constexpr double LowestTop = -19080;

    double Top() const { return top_; }
    bool Running() const { return running_; }

    // One timer tick.
    void Tick();
    // A click on the licence text: pauses a running strip, resumes a paused one.
    void ToggleRunning() { running_ = !running_; }
    void Stop() { running_ = false; }

    // The top in whole pixels, as the strip is drawn.
    int TopPixels(double twipsPerPixel) const;

private:
    double top_ = StartTop;
    bool running_ = true;
};

} // namespace velocitor
