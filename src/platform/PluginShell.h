#pragma once

#include "platform/Plugin.h"
#include "platform/Shell.h"

#include <memory>
#include <string>

namespace velocitor {

class IPathMapper;

// The shell calls of the program's GIO plugin, loaded on the first call: GIO is needed only
// when a web page is opened. Without the plugin no program is associated with anything, and
// starting one fails as a missing file.
class PluginShell : public IShell {
public:
    // pluginFolder: the native folder that holds the plugin (the program's folder).
    PluginShell(const IPathMapper& paths, std::string pluginFolder);
    ~PluginShell() override;

    int FindExecutableA(const std::string& file, const char* directory,
                        std::string& result) override;
    int FindExecutableForType(const std::string& contentType, std::string& result) override;
    int ShellExecuteA(std::intptr_t ownerWindow, const std::string& operation,
                      const std::string& file, const std::string& parameters, const char* directory,
                      int showCommand) override;

    // Why the plugin could not be loaded ("" while it loaded or was not needed yet).
    const std::string& Failure() const { return plugin_.Failure(); }

private:
    IShell* Shell();

    const IPathMapper& paths_;
    Plugin plugin_;
    std::unique_ptr<IShell> shell_;
};

} // namespace velocitor
