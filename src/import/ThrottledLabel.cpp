/*
 * Draws a label's text at most once per 16 ms when updates come through Set, which keeps only the
 * newest skipped text, as a function not yet run. The setters that take a finished text drop that
 * function, so an older text cannot replace a newer one.
 */
#include "import/ThrottledLabel.h"

#include "ui/BusyScope.h"

#include <QLabel>

namespace velocitor {

namespace {
constexpr qint64 RefreshIntervalMs = 16;
} // namespace

ThrottledLabel::ThrottledLabel(QLabel* label) : label_(label) {}

void ThrottledLabel::Set(std::function<QString()> makeText) {
    if (sinceRefresh_.isValid() && sinceRefresh_.elapsed() < RefreshIntervalMs) {
        pending_ = std::move(makeText);
        return;
    }
    pending_ = nullptr;
    Show(makeText());
}

void ThrottledLabel::SetBeforeWait(const QString& text) {
    pending_ = nullptr;
    if (sinceRefresh_.isValid() && sinceRefresh_.elapsed() < RefreshIntervalMs) {
        label_->setText(text);
        return;
    }
    Show(text);
}

void ThrottledLabel::SetNow(const QString& text) {
    pending_ = nullptr;
    Show(text);
}

void ThrottledLabel::Flush() {
    if (pending_) {
        // The pending function is taken out before Show, which processes events; a Set made
        // meanwhile would otherwise be lost when the member is cleared.
        const auto makeText = std::move(pending_);
        pending_ = nullptr;
        Show(makeText());
    }
}

void ThrottledLabel::KeepAlive() {
    if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= RefreshIntervalMs) {
        Flush();
        BusyScope::ProcessEvents();
        sinceRefresh_.start();
    }
}

void ThrottledLabel::Show(const QString& text) {
    label_->setText(text);
    // Inside the import's busy step: repaint, answer the desktop, drop input.
    label_->repaint();
    BusyScope::ProcessEvents();
    sinceRefresh_.start();
}

} // namespace velocitor
