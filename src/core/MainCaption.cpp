#include "core/MainCaption.h"

namespace velocitor {

std::string MainCaption(const std::string& hostsFile, bool systemFile) {
    if (systemFile || hostsFile.empty()) {
        return "Velocitor";
    }
    std::string shown = hostsFile;
    if (shown.front() != '/') {
        while (shown.size() > 1 && shown.back() == '.') {
            shown.pop_back();
        }
    }
    return "Velocitor - " + shown;
}

} // namespace velocitor
