#pragma once

#include "core/HostEntry.h"
#include "core/TextList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

class HostDatabase;
class IFileSystem;
class IMessageBox;
class IPathMapper;

// Percent done once the item at index is verified, of count items (header lines counted in
// both): (index + 1) / count in floating point, times 100, truncated.
int16_t VerifyPercent(int16_t index, int16_t count);
// Left edge of the grey bar, in twips, for a percentage: it uncovers the picture to its left.
int PercentBarLeftTwips(int16_t percent);

// A line in the program's own entry form, the only lines a run verifies: an address part that
// is empty, "0.0.0.0" or a dotted quad, one space, one name without a blank (or, without any
// space, a name alone). Comments, tab-separated lines, IPv6 addresses, several names or a
// byte-order mark in front are other programs' lines: carried over unchanged.
bool IsOwnEntryForm(std::string_view line);

// Unchecked: no server answered, so the entry keeps its stored address.
enum class VerifyOutcome { Correct, Fixed, Failed, Unchecked };
// A failed lookup ("0.0.0.0" or empty), else fixed when the address changed.
VerifyOutcome ClassifyVerified(const std::string& stored, const std::string& actual);

// The rules of a verify-all run, apart from its timer and its window: the cursor over
// LstHosts, the new database built in LstOutput, and the copy of the old database that keeps
// it safe while the hosts file holds only the header lines.
class VerifyRun {
public:
    VerifyRun(HostDatabase& database, IFileSystem& fileSystem, const IPathMapper& paths,
              IMessageBox& messageBox);
    // A run still going when its owner goes writes the database back whole.
    ~VerifyRun();

    // The new database as the run builds it (unsorted).
    TextList LstOutput{false};

    // Reads the database again if another program changed it, puts back a copy that an
    // earlier run left (a copy is never overwritten), copies the old database, writes a
    // header-only hosts file and sets the cursor before the first item. False (and the user
    // told why) when the run could not start, a database that could not be read or a copy
    // that could not be put back included; nothing changed then.
    bool Start();
    // True from a successful Start until the hosts file holds a whole database again.
    bool Running() const { return running_; }

    // The next item after the cursor that is an entry (in the program's own form, not one of
    // the header lines), or -1.
    int16_t NextEntryIndex() const;

    struct Entry {
        int16_t index = -1;
        std::string name;   // the host-name part (the whole line without a space)
        std::string stored; // the address part
    };
    // Moves the cursor onto the next entry (there must be one); the other lines passed over
    // go into the new database unchanged, in their place.
    Entry TakeNextEntry();
    // Carries the entry into the new database with the address the lookup gave (a failed one
    // too) and tells how it went. A failed lookup that no server answered keeps the stored
    // address: a run without a network must not turn every entry into 0.0.0.0.
    VerifyOutcome Record(const Entry& entry, const std::string& actual, bool noAnswer = false);
    // Entries of this run that kept their address because no server answered.
    int Unchecked() const { return unchecked_; }

    // All entries verified: writes the new database (the other lines after the last entry
    // carried over) and reads it back. False when it could
    // not be written (the user was told, the old database put back).
    bool Finish();
    // Ended early: writes what was verified so far and the entries not yet verified.
    void Stop();
    // Stop for a program that is being ended (a signal, a lost display): no box, no reload.
    // True when the database is whole in the file again (or no run was going).
    bool StopQuietly();

    // At start, before loading: a copy left by a run that did not end is put back in place
    // of its header-only (or missing) hosts file and the user is told. A hosts file that holds
    // entries is newer than the copy, which then just goes; one that cannot be read keeps both
    // as they are. Temporary files of a killed save of the copy are removed. True when the
    // database was put back.
    bool RestoreBackup();

    // GetWindowsDir() + "\hosts.verify-backup".
    std::string BackupPath() const;

private:
    std::string WriteHostsFile(const std::vector<std::string>& lines);
    std::string MakeBackup();
    std::string RemoveBackup();
    std::string PutBackBackup();
    bool WriteNewDatabase();
    bool ApplyToSystemFile();
    // The run's state at its start; the new database begins with firstLines.
    void Begin(std::vector<std::string> firstLines);
    std::vector<std::string> NewDatabaseLines() const;
    // Adds a line to the new database, beyond LstOutput's capacity too.
    void CarryOver(std::string line);
    void ReportFailedWrite(const std::string& reason);

    HostDatabase& database_;
    IFileSystem& fileSystem_;
    const IPathMapper& paths_;
    IMessageBox& messageBox_;
    bool running_ = false;
    int unchecked_ = 0;
    // An entry was taken and its result not recorded yet (its lookup is waiting).
    bool taken_ = false;
    // Where the header lines stood in LstHosts when the run started; the list does not change
    // while the run walks it.
    HeaderPlaces headers_{std::vector<std::string>{}};
    // Verified lines beyond what LstOutput can hold; they follow it in the file.
    std::vector<std::string> overflow_;
};

} // namespace velocitor
