#include "ui/StepControls.h"

#include "ui/Look.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace velocitor {

namespace {

// setEnabled without the repaint that Qt asks for at the switch (the control's change event
// updates it); everything else the switch does is Qt's. setUpdatesEnabled(true) would ask for
// that repaint itself, so the attribute is set and cleared directly, which is all that
// setUpdatesEnabled does to a control without child widgets.
void SwitchUnrepainted(QWidget* control, bool enabled) {
    if (control->testAttribute(Qt::WA_UpdatesDisabled)) {
        control->setEnabled(enabled);
        return;
    }
    control->setAttribute(Qt::WA_UpdatesDisabled, true);
    control->setEnabled(enabled);
    control->setAttribute(Qt::WA_UpdatesDisabled, false);
}

} // namespace

void StepControls::Disable(QWidget* window, std::span<QWidget* const> controls) {
    window_ = window;
    disabled_.assign(controls.begin(), controls.end());
    // The control with the focus loses it, and its look changes with it: that repaint is due
    // whatever the step does.
    if (QWidget* focus = window->focusWidget();
        std::find(controls.begin(), controls.end(), focus) != controls.end()) {
        focus->update();
        HoldFocusFrame(focus);
    }
    for (QWidget* control : controls) {
        SwitchUnrepainted(control, false);
    }
    marked_ = false;
    QMetaObject::invokeMethod(this, &StepControls::MarkDisabledLook, Qt::QueuedConnection);
}

void StepControls::MarkDisabledLook() {
    if (marked_) {
        return;
    }
    marked_ = true;
    for (const QPointer<QWidget>& control : disabled_) {
        if (control != nullptr) {
            control->update();
        }
    }
    // Painted in this turn of the event loop, as the repaint asked for at the switch would be.
    if (window_ != nullptr) {
        QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
    }
}

void StepControls::Enable(std::span<QWidget* const> controls) {
    const bool unseen = !marked_;
    marked_ = true;
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    for (QWidget* control : controls) {
        if (unseen && std::find(disabled_.begin(), disabled_.end(), control) != disabled_.end()) {
            SwitchUnrepainted(control, true);
        } else {
            control->setEnabled(true);
        }
    }
    disabled_.clear();
}

} // namespace velocitor
