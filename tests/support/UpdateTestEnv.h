#pragma once

#include "platform/MessageBox.h"
#include "platform/MinisignVerifier.h"
#include "platform/PosixFileSystem.h"
#include "support/FtpServer.h"
#include "support/Minisign.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestWindowsEnv.h"

#include <string>
#include <vector>

namespace velocitor {

// The net update's world in a test: a real FTP server, a publisher key made by minisign,
// drive C: in a temporary folder, and a folder that stands for the program's folder.
//
//   UpdateTestEnv u;
//   u.Publish({"4.23", "add colour", "Velocitor-4.23.exe"}, "new program");
//   ... run the update with u.settings, u.ProgramFolder() ...
//   u.AutoexecBat(); u.DownloadedExe();
struct UpdateTestEnv {
    explicit UpdateTestEnv(FtpServer::Options options = {});

    FtpServer server;
    TestWindowsEnv windows;
    MinisignKey publisher;
    Settings& settings; // windows.settings, with [Update] set for the server and the key
    PosixFileSystem fileSystem;
    ScriptedMessageBox boxes;

    // The program's folder: native, and as the Windows path the update writes.
    std::string NativeProgramFolder() const;
    std::string ProgramFolder() const;

    // Puts the note (its lines with CR LF) and, when the note names one, the executable
    // signed by the publisher (signed: false leaves the signature out).
    void Publish(const std::vector<std::string>& note, const std::string& exe = "",
                 bool signed_ = true);

    // drive_c/autoexec.bat, and the files under C:\WINDOWS\temp.
    std::string AutoexecPath() const;
    void WriteAutoexec(const std::string& content) const;
    std::string ReadAutoexec() const;
    std::string TempFolder() const; // native C:\WINDOWS\temp
    std::vector<std::string> TempFiles() const;
};

} // namespace velocitor
