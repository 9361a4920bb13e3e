#pragma once

#include "core/HostDatabase.h"
#include "core/PrivateHostsFile.h"
#include "core/TextList.h"
#include "platform/MessageBox.h"
#include "platform/PathMapper.h"
#include "platform/PosixFileSystem.h"
#include "platform/Settings.h"
#include "platform/WindowsPaths.h"
#include "support/ScriptedMessageBox.h"
#include "support/ScriptedResolver.h"
#include "support/TempDir.h"
#include "support/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velocitor::coretest {

// The save's own tests give it lists that no change makes (empty items, lines that break):
// the database's own list, which its store serves.
inline TextList& List(HostDatabase& db) {
    return const_cast<TextList&>(db.Hosts());
}
inline bool Save(PrivateHostsFile& store, HostDatabase& db) {
    return store.SaveHostDatabase(List(db));
}

// The program's own database on a file, as the main window builds it.
struct OwnDatabase {
    OwnDatabase(IFileSystem& fs, const IPathMapper& paths, IMessageBox& boxes, IResolver& resolver,
                std::string hostsFile = {})
        : store(fs, paths, boxes, std::move(hostsFile)), db(store, boxes, resolver) {}
    PrivateHostsFile store;
    HostDatabase db;
};

// A HostDatabase on a real file: drive C: is a fresh folder, C:\WINDOWS in it.
class HostDatabaseTest : public ::testing::Test {
protected:
    HostDatabaseTest()
        : folder(temp.Path() + "/WINDOWS"), paths(DriveC(temp.Path())), store(fs, paths, boxes),
          db(store, boxes, resolver) {
        std::filesystem::create_directory(folder);
    }
    // Loading and saving never look anything up.
    static ScriptedResolver Unused() {
        ScriptedResolver resolver;
        resolver.ForbidLookups();
        return resolver;
    }
    static Settings DriveC(const std::string& driveC) {
        Settings settings;
        settings.driveC = driveC;
        return settings;
    }

    std::string HostsFile() const { return folder + "/hosts"; }
    void WriteHosts(const std::string& content) const { WriteWhole(HostsFile(), content); }
    std::string ReadHosts() const { return ReadWhole(HostsFile()); }
    // Names in the folder other than the hosts file and its writers' lock, which stays
    // (temporary files left behind).
    std::vector<std::string> OtherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename() != "hosts" &&
                entry.path().filename() != "hosts.write-lock") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // After a save: the list, the lines not loaded and the cursor are what loading the file
    // afresh gives.
    void ExpectListIsTheFileReadBack() {
        struct : IMessageBox {
            int Show(const std::string&, int, const std::string&) override { return MbResult::Ok; }
        } notes;
        OwnDatabase fresh(fs, paths, notes, resolver);
        fresh.db.LoadHostDatabase();
        EXPECT_EQ(db.Hosts().Items(), fresh.db.Hosts().Items());
        EXPECT_EQ(store.UnloadedLines(), fresh.store.UnloadedLines());
        EXPECT_EQ(db.Hosts().ListIndex(), -1);
    }

    TempDir temp;
    std::string folder;
    PosixFileSystem fs;
    WindowsPaths paths;
    ScriptedMessageBox boxes;
    ScriptedResolver resolver = Unused();
    PrivateHostsFile store;
    HostDatabase db;
};

} // namespace velocitor::coretest
