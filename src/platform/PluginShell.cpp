/*
 * Passes shell requests to an object that the plugin's factory function makes at the first request
 * and that later ones reuse. When there is no such object, the caller gets an ordinary shell error
 * code, and the plugin's failure text is not passed on.
 */
#include "platform/PluginShell.h"

#include "platform/PluginEntries.h"

namespace velocitor {

// IPathMapper is abstract, so paths_ refers to the caller's object, which must still exist when
// the first request hands it to the factory.
PluginShell::PluginShell(const IPathMapper& paths, std::string pluginFolder)
    : paths_(paths), plugin_(std::move(pluginFolder), ShellPluginFile) {}

PluginShell::~PluginShell() = default;

IShell* PluginShell::Shell() {
    if (!shell_) {
        if (const auto make = reinterpret_cast<MakeShellFunction>(plugin_.Symbol(MakeShellName))) {
            shell_.reset(make(paths_));
        }
    }
    return shell_.get();
}

int PluginShell::FindExecutableA(const std::string& file, const char* directory,
                                 std::string& result) {
    IShell* shell = Shell();
    // Without a shell, result keeps what the caller had in it, so check the returned code first.
    return shell != nullptr ? shell->FindExecutableA(file, directory, result) : NoAssociation;
}

int PluginShell::FindExecutableForType(const std::string& contentType, std::string& result) {
    IShell* shell = Shell();
    return shell != nullptr ? shell->FindExecutableForType(contentType, result) : NoAssociation;
}

int PluginShell::ShellExecuteA(std::intptr_t ownerWindow, const std::string& operation,
                               const std::string& file, const std::string& parameters,
                               const char* directory, int showCommand) {
    IShell* shell = Shell();
    return shell != nullptr ? shell->ShellExecuteA(ownerWindow, operation, file, parameters,
                                                   directory, showCommand)
                            : FileNotFound;
}

} // namespace velocitor
