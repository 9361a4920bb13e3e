#pragma once

#include "core/HostDatabase.h"
#include "core/TextList.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/PosixFileSystem.h"
#include "platform/Resolver.h"
#include "platform/Settings.h"
#include "platform/WindowsPaths.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velocitor::coretest {

class NoResolver : public IResolver {
public:
    void SetHostAddress(const std::string&) override { ADD_FAILURE() << "resolver used"; }
    std::string HostAddress() const override { return {}; }
    void SetHostName(const std::string&) override {}
    void Lookup() override {}
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteWhole(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string CrLfJoin(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// A HostDatabase on a real file: drive C: is a fresh folder, C:\WINDOWS in it.
class HostDatabaseTest : public ::testing::Test {
protected:
    HostDatabaseTest()
        : folder(temp.Path() + "/WINDOWS"), paths(DriveC(temp.Path())),
          db(fs, paths, boxes, resolver) {
        std::filesystem::create_directory(folder);
    }
    static Settings DriveC(const std::string& driveC) {
        Settings settings;
        settings.driveC = driveC;
        return settings;
    }

    std::string HostsFile() const { return folder + "/hosts"; }
    void WriteHosts(const std::string& content) const { WriteWhole(HostsFile(), content); }
    std::string ReadHosts() const { return ReadWhole(HostsFile()); }
    // Names in the folder other than the hosts file (temporary files left behind).
    std::vector<std::string> OtherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename() != "hosts") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    TempDir temp;
    std::string folder;
    PosixFileSystem fs;
    WindowsPaths paths;
    ScriptedMessageBox boxes;
    NoResolver resolver;
    HostDatabase db;
};

} // namespace velocitor::coretest
