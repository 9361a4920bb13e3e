#pragma once

#include "platform/FileDialog.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace velocitor {

// A file-open dialog for tests: records the settings of every show and answers from a
// queue (a path, or Cancel). A show with the queue empty is a test failure and is
// cancelled; answers never used fail the test when the double goes.
class ScriptedFileDialog : public IFileDialog {
public:
    ~ScriptedFileDialog() override;

    void Choose(std::string nativePath) { answers_.emplace_back(std::move(nativePath)); }
    void Cancel() { answers_.emplace_back(std::nullopt); }

    std::optional<std::string> ShowOpen(const OpenFileSettings& settings) override;

    const std::vector<OpenFileSettings>& Shows() const { return shows_; }

private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<OpenFileSettings> shows_;
};

} // namespace velocitor
