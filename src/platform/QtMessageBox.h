#pragma once

#include "platform/MessageBox.h"

#include <QPointer>
#include <QWidget>

namespace velocitor {

// Message boxes on QMessageBox. The box is modal over the given parent window, or over the
// active window when there is none.
class QtMessageBox : public IMessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}

    void SetParent(QWidget* parent) { parent_ = parent; }
    int Show(const std::string& text, int flags, const std::string& title) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace velocitor
