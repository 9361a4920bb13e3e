#pragma once

#include <QObject>
#include <QPointer>

#include <span>
#include <vector>

class QWidget;

namespace velocitor {

// Disables a shown window's controls for a step on the user-interface thread and enables them
// again, repainting them only when the screen can have shown them disabled. The window paints
// only when events are handled: the controls are marked for a repaint in their disabled look as
// soon as events are first handled during the step (a lookup's wait, a message box), as Qt
// would mark them at once. A step that ends before that enables them again without a repaint:
// the screen still shows them as they were, and a repaint would draw them the same.
// Everything else about the switch is Qt's own (focus, accessibility, the cursor).
class StepControls : public QObject {
public:
    // The controls in the order they are switched. No controls of their own inside them.
    void Disable(QWidget* window, std::span<QWidget* const> controls);
    void Enable(std::span<QWidget* const> controls);

private:
    void MarkDisabledLook();

    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> disabled_;
    // Events were handled since Disable: the controls were marked for a repaint.
    bool marked_ = true;
};

} // namespace velocitor
