#pragma once

#include "platform/Shell.h"

namespace velocitor {

class IPathMapper;

// The shell calls on GIO: the associated program is the default application for the file's
// content type (its desktop file), and it is started through GIO with the parameters as its
// URI, so that the field codes of its Exec line are honoured. GIO starts it detached: it is
// not our child, so it neither ends with us nor is left as a zombie.
class GioShell : public IShell {
public:
    explicit GioShell(const IPathMapper& paths) : paths_(paths) {}

    int FindExecutableA(const std::string& file, const char* directory,
                        std::string& result) override;
    int FindExecutableForType(const std::string& contentType, std::string& result) override;
    int ShellExecuteA(std::intptr_t ownerWindow, const std::string& operation,
                      const std::string& file, const std::string& parameters, const char* directory,
                      int showCommand) override;

private:
    const IPathMapper& paths_;
};

} // namespace velocitor
