#pragma once

#include "platform/FileDialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace velocitor {

// The open dialog on QFileDialog (Qt's own, the same on every desktop), modal over the
// given parent window or the active window.
class QtFileDialog : public IFileDialog {
public:
    explicit QtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}

    void SetParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::string> ShowOpen(const OpenFileSettings& settings) override;

    // "Netscape Bookmark File|*.htm|All Files|*.*" in Qt's form. "*.*" means every file,
    // and a three-letter extension also shows longer ones that begin with it ("*.htm" shows
    // "bookmarks.html"), as Windows' dialog does.
    static QString QtFilter(const std::string& filter);

private:
    QPointer<QWidget> parent_;
};

} // namespace velocitor
