/*
 * Turns the caller's settings into a Qt dialog, runs it until the user answers and gives back the
 * chosen path as native bytes. Filter pairs are translated first; cancelling gives nullopt.
 */
#include "platform/QtFileDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace velocitor {

QString QtFileDialog::QtFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList entries;
    // Parts go in pairs of label and patterns; a last label without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (trimmed == "*.*") {
                patterns << "*";
            } else if (trimmed.size() == 5 && trimmed.startsWith("*.") &&
                       !trimmed.mid(2).contains('*') && !trimmed.mid(2).contains('?')) {
                patterns << trimmed << trimmed + "?*";
            } else {
                patterns << trimmed;
            }
        }
        entries << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return entries.join(";;");
}

std::optional<std::string> QtFileDialog::ShowOpen(const OpenFileSettings& settings) {
    // parent_ turns null when its window is destroyed, and the active window takes over.
    QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
    QFileDialog dialog(parent, QString::fromStdString(settings.dialogTitle),
                       QFile::decodeName(settings.initDir.c_str()), QtFilter(settings.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString suffix = QString::fromStdString(settings.defaultExt);
    // Qt wants the suffix without its dot: ".htm" becomes "htm".
    if (suffix.startsWith('.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (!settings.fileName.empty()) {
        dialog.selectFile(QFile::decodeName(settings.fileName.c_str()));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

} // namespace velocitor
