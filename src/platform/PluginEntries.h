#pragma once

// The one function each plugin exports, shared by the plugin and the adapter that loads it.
// Both are built from the same sources by the same compiler, so C++ types may cross.

namespace velocitor {

class IBlockedWait;
class IFtpClient;
class IPathMapper;
class IShell;
struct Settings;

using MakeFtpClientFunction = IFtpClient* (*)(const Settings& settings, IBlockedWait& blockedWait);
inline constexpr const char* FtpPluginFile = "velocitor-curl-ftp.so";
inline constexpr const char* MakeFtpClientName = "VelocitorMakeFtpClient";

using MakeShellFunction = IShell* (*)(const IPathMapper& paths);
inline constexpr const char* ShellPluginFile = "velocitor-gio-shell.so";
inline constexpr const char* MakeShellName = "VelocitorMakeShell";

} // namespace velocitor
