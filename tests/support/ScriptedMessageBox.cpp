/*
 * Records a box, runs the observer, then takes the oldest queued answer. The queue is read after
 * the observer, so a callback can still queue the answer for the box it is looking at.
 */
#include "support/ScriptedMessageBox.h"

#include <gtest/gtest.h>

namespace velocitor {

ScriptedMessageBox::~ScriptedMessageBox() {
    if (!answers_.empty()) {
        ADD_FAILURE() << answers_.size() << " scripted message box answer(s) never used";
    }
}

int ScriptedMessageBox::Show(const std::string& text, int flags, const std::string& title) {
    boxes_.push_back({text, flags, title});
    if (onShow_) {
        onShow_(boxes_.back());
    }
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << text << "\" (flags " << flags
                      << ", title \"" << title << "\")";
        // The low three bits select the button set, so higher bits in flags do not change the
        // fallback.
        switch (flags & 0x07) {
        case Mb::OkCancel:
            return MbResult::Cancel;
        case Mb::YesNo:
            return MbResult::No;
        default:
            return MbResult::Ok;
        }
    }
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace velocitor
