#include "ui/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusFrame>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyle>
#include <QVariant>

#include <algorithm>

namespace velocitor {

namespace {

constexpr const char* HiddenProperty = "velocitorHiddenFromAccessibility";
constexpr const char* CaptionProperty = "velocitorAccessibleCaption";
constexpr const char* LinkProperty = "velocitorAccessibleLink";
constexpr const char* ProgressProperty = "velocitorAccessibleProgress";
constexpr const char* ReadOnlyTextProperty = "velocitorAccessibleReadOnlyText";
constexpr const char* CanvasProperty = "velocitorAccessibleCanvas";

bool IsHidden(const QWidget* widget) {
    return widget->property(HiddenProperty).toBool();
}

// A widget that holds others (a window, a plain container) and leaves out the children kept
// out of the tree. Qt's own interface for a plain QWidget has the role "client", which reads
// as a nameless filler even for a top-level window.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A picture or a text, as Qt reads a label.
        state.readOnly = role() == QAccessible::Graphic || role() == QAccessible::StaticText;
        return state;
    }

    int childCount() const override { return static_cast<int>(Children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return static_cast<int>(Children().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // The children Qt would list (no windows, menus, focus frames or rubber bands), less the
    // hidden ones.
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && qobject_cast<QMenu*>(child) == nullptr &&
                qobject_cast<QFocusFrame*>(child) == nullptr &&
                child->objectName() != QLatin1String("qt_rubberband") && !IsHidden(child)) {
                children.append(child);
            }
        }
        return children;
    }
};

// The program itself: its top-level windows, less those kept out of the tree (a window that
// is never shown, which exists for its native window alone).
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return static_cast<int>(Windows().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> windows = Windows();
        return index >= 0 && index < windows.size() ? windows.at(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const QList<QAccessibleInterface*> windows = Windows();
        for (qsizetype i = 0; child != nullptr && i < windows.size(); ++i) {
            if (windows.at(i)->object() == child->object()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    QList<QAccessibleInterface*> Windows() const {
        QList<QAccessibleInterface*> windows;
        for (int i = 0; i < QAccessibleApplication::childCount(); ++i) {
            QAccessibleInterface* window = QAccessibleApplication::child(i);
            QObject* object = window != nullptr ? window->object() : nullptr;
            if (object != nullptr &&
                !(object->isWidgetType() && IsHidden(static_cast<QWidget*>(object)))) {
                windows.append(window);
            }
        }
        return windows;
    }
};

// A value label read together with its caption; its name changes with the value.
class CaptionedLabelAccessible : public QAccessibleWidget {
public:
    explicit CaptionedLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const auto* label = static_cast<const QLabel*>(widget());
            return label->property(CaptionProperty).toString() + QLatin1Char(' ') + label->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

// A label that works as a link; pressing it through the accessibility bus is a Space key.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && widget()->isEnabled()) {
            // Posted: the link may open a modal box, which must not run inside the bus call.
            QCoreApplication::postEvent(widget(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space,
                                                      Qt::NoModifier, QStringLiteral(" ")));
        }
    }
};

// A picture that shows a run's progress: a progress bar from 0 to 100, its parts inside it.
class ProgressAccessible : public ContainerAccessible, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(QLabel* picture)
        : ContainerAccessible(picture, QAccessible::ProgressBar) {}

    QAccessible::State state() const override {
        QAccessible::State state = ContainerAccessible::state();
        state.readOnly = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return ContainerAccessible::interface_cast(type);
    }

    QVariant currentValue() const override { return widget()->property(ProgressProperty); }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// A label kept hidden because another widget (the canvas) draws it: showing whenever the
// canvas is, where the canvas draws it.
class DrawnLabelAccessible : public QAccessibleWidget {
public:
    explicit DrawnLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, label->pixmap().isNull() ? QAccessible::StaticText
                                                            : QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto* canvas =
            qobject_cast<QWidget*>(widget()->property(CanvasProperty).value<QObject*>());
        state.invisible = canvas == nullptr || !canvas->isVisible();
        state.offscreen = false;
        state.readOnly = true;
        return state;
    }

    QRect rect() const override { return {widget()->mapToGlobal(QPoint(0, 0)), widget()->size()}; }
};

// A read-only QLineEdit as read-only text: what it shows can be read, selected and copied;
// nothing offers to edit it.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyTextAccessible(QLineEdit* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Box()->text();
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Box()->hasSelectedText()) {
            *startOffset = Box()->selectionStart();
            *endOffset = Box()->selectionEnd();
        }
    }
    int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Box()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            Box()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return Box()->cursorPosition(); }
    void setCursorPosition(int position) override { Box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return Box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Box()->text().size()); }

    QRect characterRect(int offset) const override {
        const QString shown = Box()->text();
        if (offset < 0 || offset >= shown.size()) {
            return {};
        }
        // The text is laid out in one line inside the frame, placed by the box's alignment.
        const QFontMetrics metrics(Box()->font());
        const QRect inside = Box()->contentsRect().adjusted(2, 0, -2, 0);
        const int width = metrics.horizontalAdvance(shown);
        const int left = QStyle::alignedRect(Box()->layoutDirection(), Box()->alignment(),
                                             QSize(width, metrics.height()), inside)
                             .left();
        const QRect character(left + metrics.horizontalAdvance(shown.left(offset)),
                              inside.top() + (inside.height() - metrics.height()) / 2,
                              metrics.horizontalAdvance(shown.at(offset)), metrics.height());
        return character.translated(Box()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint& point) const override {
        return Box()->cursorPositionAt(Box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QLineEdit* Box() const { return static_cast<QLineEdit*>(widget()); }
};

// Clears a list's current item while the list has no focus, and gives it back with the focus.
class CurrentWhileFocused : public QObject {
public:
    explicit CurrentWhileFocused(QAbstractItemView* list) : QObject(list), list_(list) {
        list->installEventFilter(this);
        Watch();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A list being destroyed gives up its focus when it is a list no more (its
        // QAbstractItemView part is gone): nothing of it may be called then.
        if (qobject_cast<QAbstractItemView*>(watched) == nullptr) {
            return false;
        }
        // The list's model or selection model may have been replaced since.
        if (event->type() == QEvent::FocusIn) {
            Watch();
            // Before the list's own focus-in, which would otherwise make the first row current.
            if (kept_.isValid() && !list_->currentIndex().isValid()) {
                list_->selectionModel()->setCurrentIndex(kept_, QItemSelectionModel::NoUpdate);
            }
            kept_ = QPersistentModelIndex();
        } else if (event->type() == QEvent::FocusOut) {
            Watch();
            GiveUpCurrent(list_->currentIndex());
        }
        return false;
    }

private:
    void Watch() {
        QItemSelectionModel* model = list_->selectionModel();
        if (model == nullptr || model == watched_) {
            return;
        }
        if (watched_ != nullptr) {
            disconnect(watched_, nullptr, this, nullptr);
        }
        watched_ = model;
        // The program may make a row current while the list has no focus.
        connect(model, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    if (!list_->hasFocus()) {
                        GiveUpCurrent(current);
                    }
                });
    }

    void GiveUpCurrent(const QModelIndex& current) {
        if (!current.isValid()) {
            return;
        }
        kept_ = current;
        list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }

    QAbstractItemView* list_;
    QPointer<QItemSelectionModel> watched_;
    QPersistentModelIndex kept_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (object != nullptr && object == QCoreApplication::instance() &&
        className == QLatin1String("QApplication")) {
        return new ApplicationAccessible;
    }
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("QLabel")) {
        auto* label = static_cast<QLabel*>(widget);
        if (label->property(CaptionProperty).isValid()) {
            return new CaptionedLabelAccessible(label);
        }
        if (label->property(LinkProperty).toBool()) {
            return new LinkAccessible(label);
        }
        if (label->property(ProgressProperty).isValid()) {
            return new ProgressAccessible(label);
        }
        if (label->property(CanvasProperty).isValid()) {
            return new DrawnLabelAccessible(label);
        }
        // A picture that holds controls of its own (the progress bar), some of them left out.
        const QList<QWidget*> children = label->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (std::any_of(children.begin(), children.end(), IsHidden)) {
            return new ContainerAccessible(label, label->pixmap().isNull() ? QAccessible::StaticText
                                                                           : QAccessible::Graphic);
        }
        return nullptr;
    }
    if (className == QLatin1String("QLineEdit") &&
        widget->property(ReadOnlyTextProperty).toBool()) {
        return new ReadOnlyTextAccessible(static_cast<QLineEdit*>(widget));
    }
    if (className == QLatin1String("QDialog")) {
        return new ContainerAccessible(widget, QAccessible::Dialog);
    }
    if (className == QLatin1String("QWidget")) {
        return new ContainerAccessible(widget, widget->isWindow() ? QAccessible::Window
                                                                  : QAccessible::Client);
    }
    return nullptr;
}

// Qt may have made an object's interface already (at a control's first event, a label's
// caption set when it is made; the program's own when the bus first asked for it) and keeps
// it: the next query makes it anew.
void ForgetInterface(QObject* object) {
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

} // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        if (QAccessible::isActive() && QCoreApplication::instance() != nullptr) {
            ForgetInterface(QCoreApplication::instance());
        }
        return true;
    }();
    (void)installed;
}

void SetAccessibleText(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    if (!description.isEmpty()) {
        control->setAccessibleDescription(description);
    }
}

void ReadWithCaption(QLabel* value, const QString& caption) {
    value->setProperty(CaptionProperty, caption);
    ForgetInterface(value);
}

void ReadAsLink(QLabel* label) {
    label->setProperty(LinkProperty, true);
    ForgetInterface(label);
}

void ReadAsProgressBar(QLabel* picture) {
    picture->setProperty(ProgressProperty, 0);
    ForgetInterface(picture);
}

void SetAccessibleProgress(QWidget* progressBar, int percent) {
    if (progressBar->property(ProgressProperty).toInt() == percent) {
        return;
    }
    progressBar->setProperty(ProgressProperty, percent);
    QAccessibleValueChangeEvent event(progressBar, percent);
    QAccessible::updateAccessibility(&event);
}

void ReadAsReadOnlyText(QLineEdit* box) {
    box->setProperty(ReadOnlyTextProperty, true);
    ForgetInterface(box);
}

void ReadAsDrawnBy(QWidget* control, QWidget* canvas) {
    control->setProperty(CanvasProperty, QVariant::fromValue<QObject*>(canvas));
    ForgetInterface(control);
}

void KeepCurrentItemOnlyWhileFocused(QAbstractItemView* list) {
    new CurrentWhileFocused(list);
}

void HideFromAccessibility(QWidget* control) {
    control->setProperty(HiddenProperty, true);
    // The parent's interface is the one that lists it; the program's lists its windows anew
    // each time.
    if (control->parentWidget() != nullptr) {
        ForgetInterface(control->parentWidget());
    }
}

} // namespace velocitor
