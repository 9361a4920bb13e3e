#pragma once

#include "core/HostEntry.h"
#include "core/HostsStore.h"
#include "core/TextList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

class HostDatabase;

// Percent done once the item at index is verified, of count items (header lines counted in
// both): (index + 1) / count in floating point, times 100, truncated.
int16_t VerifyPercent(int16_t index, int16_t count);
// Left edge of the grey bar, in twips, for a percentage: it uncovers the picture to its left.
int PercentBarLeftTwips(int16_t percent);

// The lines a run verifies: Velocitor's entries, switched on, whose name is one field that the
// resolver can look up (LookedUpName). Switched-off entries keep their address; comments,
// tab-separated lines, IPv6 addresses, several names or a byte-order mark in front are other
// programs' lines. Both are carried over unchanged, and not counted.
bool IsVerifiedEntry(const HostLine& line);

// Unchecked: no server answered, so the entry keeps its stored address.
enum class VerifyOutcome { Correct, Fixed, Failed, Unchecked };
// A failed lookup (UnresolvedAddress or empty), else fixed when the address changed.
VerifyOutcome ClassifyVerified(const std::string& stored, const std::string& actual);

// The rules of a verify-all run, apart from its timer and its window: the cursor over
// LstHosts and the new database built in LstOutput. What the run does to the hosts file at its
// start and end is the store's (the program's own file keeps a copy of the old database while
// it holds only the header lines; the system's file keeps every line until the run's results
// are applied in one step).
class VerifyRun {
public:
    explicit VerifyRun(HostDatabase& database) : database_(database) {}
    // A run still going when its owner goes writes the database back whole.
    ~VerifyRun();

    // The new database as the run builds it (unsorted).
    TextList LstOutput{false};

    // Reads the database again if another program changed it, prepares the hosts file and
    // sets the cursor before the first item. False (and the user told why) when the run could
    // not start; nothing changed then.
    bool Start();
    // True from a successful Start until the hosts file holds a whole database again.
    bool Running() const { return running_; }

    // The next item after the cursor that is an entry to verify (IsVerifiedEntry, not one of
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

    // All entries verified: the new database goes into the file (the other lines after the
    // last entry carried over) and is read back. False when it could not be written (the
    // user was told, the old database kept).
    bool Finish();
    // Ended early: what was verified so far goes into the file with the entries not yet
    // verified.
    void Stop();
    // Stop for a program that is being ended (a signal, a lost display): no box, no reload.
    // True when the database is whole in the file again (or no run was going).
    bool StopQuietly();
    // The last end's results were not stored because the change was not authorized.
    bool NotAuthorized() const { return notAuthorized_; }

private:
    bool End(VerifyEnd end);
    // What the run made, taken out of it (End clears it all the same).
    VerifyResults TakeResults();
    // Adds a line to the new database, beyond LstOutput's capacity too.
    void CarryOver(std::string line);

    HostDatabase& database_;
    bool running_ = false;
    int unchecked_ = 0;
    // An entry was taken and its result not recorded yet (its lookup is waiting).
    bool taken_ = false;
    bool notAuthorized_ = false;
    // Where the header lines stood in LstHosts when the run started; the list does not change
    // while the run walks it.
    HeaderPlaces headers_{std::vector<std::string>{}};
    // Verified lines beyond what LstOutput can hold; they follow it in the file.
    std::vector<std::string> overflow_;
    // The lines of the entries verified, as recorded.
    std::vector<std::string> verified_;
};

} // namespace velocitor
