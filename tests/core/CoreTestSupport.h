#pragma once

#include "core/HostDatabase.h"
#include "core/TextList.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/PosixFileSystem.h"
#include "platform/Resolver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velocitor::coretest {

// Message boxes answered from a queue; every box is recorded, and a box with no answer
// queued fails the test.
class QueuedMessageBox : public IMessageBox {
public:
    struct Box {
        std::string text;
        int flags;
        std::string title;
    };

    void Answer(int answer) { answers_.push_back(answer); }

    int Show(const std::string& text, int flags, const std::string& title) override {
        boxes.push_back({text, flags, title});
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected message box: " << text;
            return MbResult::Ok;
        }
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    bool AllAnswered() const { return answers_.empty(); }

    std::vector<Box> boxes;

private:
    std::deque<int> answers_;
};

// C:\WINDOWS is a folder of the test.
class FolderPathMapper : public IPathMapper {
public:
    explicit FolderPathMapper(std::string folder) : folder_(std::move(folder)) {}

    std::string ToNative(const std::string& windowsPath) const override {
        const std::string prefix = "C:\\WINDOWS\\";
        EXPECT_EQ(windowsPath.rfind(prefix, 0), 0u) << windowsPath;
        std::string name = windowsPath.substr(prefix.size());
        if (!name.empty() && name.back() == '.') {
            name.pop_back();
        }
        return folder_ + "/" + name;
    }
    std::string ToWindows(const std::string& nativePath) const override {
        return "C:\\WINDOWS\\" + nativePath.substr(folder_.size() + 1);
    }
    std::string GetWindowsDirectoryA() const override { return "C:\\WINDOWS"; }

private:
    std::string folder_;
};

class NoResolver : public IResolver {
public:
    void SetHostAddress(const std::string&) override { ADD_FAILURE() << "resolver used"; }
    std::string HostAddress() const override { return {}; }
    void SetHostName(const std::string&) override {}
    void Lookup() override {}
};

inline std::string MakeTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velocitor-core-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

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

// A HostDatabase on a real file in a fresh folder.
class HostDatabaseTest : public ::testing::Test {
protected:
    HostDatabaseTest() : folder(MakeTempFolder()), paths(folder), db(fs, paths, boxes, resolver) {}
    ~HostDatabaseTest() override { std::filesystem::remove_all(folder); }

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

    std::string folder;
    PosixFileSystem fs;
    FolderPathMapper paths;
    QueuedMessageBox boxes;
    NoResolver resolver;
    HostDatabase db;
};

} // namespace velocitor::coretest
