#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVariant>

#include <algorithm>

namespace velocitor {

namespace {

constexpr const char* HiddenProperty = "velocitorHiddenFromAccessibility";
constexpr const char* CaptionProperty = "velocitorAccessibleCaption";
constexpr const char* LinkProperty = "velocitorAccessibleLink";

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

QAccessibleInterface* Factory(const QString& className, QObject* object) {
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
        // A picture that holds controls of its own (the progress bar), some of them left out.
        const QList<QWidget*> children = label->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (std::any_of(children.begin(), children.end(), IsHidden)) {
            return new ContainerAccessible(label, label->pixmap().isNull() ? QAccessible::StaticText
                                                                           : QAccessible::Graphic);
        }
        return nullptr;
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

// With accessibility on from the start, Qt makes a control's interface at its first event
// (a label's caption, set when it is made) and keeps it: the next query makes it anew.
void ForgetInterface(QWidget* widget) {
    if (!QAccessible::isActive()) {
        return;
    }
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

} // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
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

void HideFromAccessibility(QWidget* control) {
    control->setProperty(HiddenProperty, true);
    // The parent's interface is the one that lists it.
    if (control->parentWidget() != nullptr) {
        ForgetInterface(control->parentWidget());
    }
}

} // namespace velocitor
