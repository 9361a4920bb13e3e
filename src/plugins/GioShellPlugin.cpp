// The shell calls on GIO as a plugin: only the help links need GIO, so the program loads it
// when a page is first opened.
#include "platform/GioShell.h"
#include "platform/PluginEntries.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) velocitor::IShell*
VelocitorMakeShell(const velocitor::IPathMapper& paths) {
    static_assert(std::is_same_v<decltype(&VelocitorMakeShell), velocitor::MakeShellFunction>);
    return new velocitor::GioShell(paths);
}
