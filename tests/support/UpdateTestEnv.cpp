/*
 * Sets up what a net update touches: an FTP server, a publisher's key and a Windows drive in a
 * temporary folder. The constructor puts the server and the key into the settings; a test then
 * calls Publish, runs the update and looks at autoexec.bat and the temp folder.
 */
#include "support/UpdateTestEnv.h"

#include <algorithm>
#include <filesystem>

namespace velocitor {

namespace fs = std::filesystem;

// settings refers to windows.settings, so changes made here show through both names.
UpdateTestEnv::UpdateTestEnv(FtpServer::Options options)
    : server(options), publisher(windows.dir.File("keys")), settings(windows.settings) {
    server.Configure(settings);
    settings.publisherKey = publisher.PublicKey();
    fs::create_directories(NativeProgramFolder());
}

std::string UpdateTestEnv::NativeProgramFolder() const {
    return windows.dir.File("program");
}

std::string UpdateTestEnv::ProgramFolder() const {
    return windows.paths.ToWindows(NativeProgramFolder());
}

void UpdateTestEnv::Publish(const std::vector<std::string>& note, const std::string& exe,
                            bool signed_) {
    std::string text;
    for (const auto& line : note) {
        text += line + "\r\n";
    }
    server.Put("updates.txt", text);
    // The third line of the note names the executable; with a shorter note or an empty exe only
    // the note goes up.
    if (note.size() >= 3 && !exe.empty()) {
        const std::string path = server.Put(note[2], exe);
        if (signed_) {
            publisher.Sign(path);
        }
    }
}

std::string UpdateTestEnv::AutoexecPath() const {
    return windows.DriveC() + "/autoexec.bat";
}

void UpdateTestEnv::WriteAutoexec(const std::string& content) const {
    windows.dir.Write("drive_c/autoexec.bat", content);
}

std::string UpdateTestEnv::ReadAutoexec() const {
    return windows.dir.Read("drive_c/autoexec.bat");
}

std::string UpdateTestEnv::TempFolder() const {
    return windows.WindowsDir() + "/temp";
}

std::vector<std::string> UpdateTestEnv::TempFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a missing temp folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(TempFolder(), error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velocitor
