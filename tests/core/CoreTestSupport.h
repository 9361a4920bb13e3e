#pragma once

#include "core/HostDatabase.h"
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

namespace velocitor {

// The save's own tests give it lists that no change makes (empty items, lines that break).
struct HostDatabaseTestAccess {
    static TextList& List(HostDatabase& db) { return db.LstHosts; }
    static bool Save(HostDatabase& db) { return db.SaveHostDatabase(); }
};

} // namespace velocitor

namespace velocitor::coretest {

inline TextList& List(HostDatabase& db) {
    return HostDatabaseTestAccess::List(db);
}
inline bool Save(HostDatabase& db) {
    return HostDatabaseTestAccess::Save(db);
}

// A HostDatabase on a real file: drive C: is a fresh folder, C:\WINDOWS in it.
class HostDatabaseTest : public ::testing::Test {
protected:
    HostDatabaseTest()
        : folder(temp.Path() + "/WINDOWS"), paths(DriveC(temp.Path())),
          db(fs, paths, boxes, resolver) {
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

    // After a save: the list, the lines not loaded and the cursor are what loading the file
    // afresh gives.
    void ExpectListIsTheFileReadBack() {
        struct : IMessageBox {
            int Show(const std::string&, int, const std::string&) override { return MbResult::Ok; }
        } notes;
        HostDatabase fresh(fs, paths, notes, resolver);
        fresh.LoadHostDatabase();
        EXPECT_EQ(db.Hosts().Items(), fresh.Hosts().Items());
        EXPECT_EQ(db.UnloadedLines(), fresh.UnloadedLines());
        EXPECT_EQ(db.Hosts().ListIndex(), -1);
    }

    TempDir temp;
    std::string folder;
    PosixFileSystem fs;
    WindowsPaths paths;
    ScriptedMessageBox boxes;
    ScriptedResolver resolver = Unused();
    HostDatabase db;
};

} // namespace velocitor::coretest
