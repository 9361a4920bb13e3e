/*
 * Answers file-open requests from a first-in, first-out queue and reports a mismatch on either
 * side, a show without an answer or an answer without a show, as a non-fatal test failure.
 */
#include "support/ScriptedFileDialog.h"

#include <gtest/gtest.h>

namespace velocitor {

ScriptedFileDialog::~ScriptedFileDialog() {
    if (!answers_.empty()) {
        ADD_FAILURE() << answers_.size() << " scripted file dialog answer(s) never used";
    }
}

std::optional<std::string> ScriptedFileDialog::ShowOpen(const OpenFileSettings& settings) {
    shows_.push_back(settings);
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected file dialog \"" << settings.dialogTitle << "\"";
        return std::nullopt;
    }
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

} // namespace velocitor
