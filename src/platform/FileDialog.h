#pragma once

#include <optional>
#include <string>

namespace velocitor {

// The settings of a file-open dialog, as the common dialog takes them.
struct OpenFileSettings {
    std::string defaultExt; // with its dot: ".htm"
    std::string dialogTitle;
    std::string fileName; // the name (or path) shown at first
    std::string filter;   // "Description|pattern|Description|pattern", Windows wildcards
    std::string initDir;  // native folder where the dialog opens
};

// A modal file-open dialog.
class IFileDialog {
public:
    virtual ~IFileDialog() = default;
    // The native path of the chosen file, or nullopt when the user cancelled.
    virtual std::optional<std::string> ShowOpen(const OpenFileSettings& settings) = 0;
};

} // namespace velocitor
