#include "core/VerifyRun.h"

#include "core/HostDatabase.h"
#include "core/HostEntry.h"
#include "core/LookupFailure.h"

#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace velocitor {

int16_t VerifyPercent(int16_t index, int16_t count) {
    if (count <= 0) {
        return 0;
    }
    const double fraction = (static_cast<double>(index) + 1.0) / static_cast<double>(count);
    // Truncation can land one below the exact figure: index 28 of 100 gives 0.29 * 100 =
    // 28.999..., so 28. The last item gives exactly 1.0, so the walk can still reach 100.
    return static_cast<int16_t>(std::trunc(fraction * 100.0));
}

int PercentBarLeftTwips(int16_t percent) {
    // Multiplied before dividing, since percent / 100 in integers would be 0 below 100; 50 gives
    // 2700.
    return percent * 5400 / 100;
}

VerifyOutcome ClassifyVerified(const std::string& stored, const std::string& actual) {
    if (LookupFailed(LookupCaller::VerifyAllRun, actual, {})) {
        return VerifyOutcome::Failed;
    }
    return actual == stored ? VerifyOutcome::Correct : VerifyOutcome::Fixed;
}

bool IsVerifiedEntry(const HostLine& line) {
    return line.kind == HostLineKind::Entry &&
           CheckHostName(line.name, LookedUpName) == HostNameFault::None;
}

VerifyRun::~VerifyRun() {
    if (running_) {
        Stop();
    }
}

bool VerifyRun::Start() {
    // Asked before any member changes, so a refused start leaves the previous state of this object
    // alone.
    std::optional<std::vector<std::string>> firstLines = database_.BeginVerifyRun();
    if (!firstLines) {
        return false;
    }
    running_ = true;
    taken_ = false;
    unchecked_ = 0;
    LstOutput.Clear();
    overflow_.clear();
    verified_.clear();
    LstOutput.AddItems(std::move(*firstLines));
    // The cursor stands before the first item: the header lines are skipped by their text,
    // so an entry that sorts among them is verified too.
    headers_ = HeaderPlaces(database_.Hosts().Items());
    database_.SetListIndex(-1);
    return true;
}

int16_t VerifyRun::NextEntryIndex() const {
    const TextList& hosts = database_.Hosts();
    for (int i = hosts.ListIndex() + 1; i < hosts.ListCount(); ++i) {
        if (!headers_.IsHeader(static_cast<std::size_t>(i)) &&
            IsVerifiedEntry(ParseHostLine(hosts.List(static_cast<int16_t>(i))))) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

void VerifyRun::CarryOver(std::string line) {
    // AddItem gets a copy, so the line is still here to move when the list is full. Nothing is
    // removed from LstOutput during a run, so once one line overflows all later ones do too and
    // the order holds.
    if (!LstOutput.AddItem(line)) {
        overflow_.push_back(std::move(line));
    }
}

VerifyRun::Entry VerifyRun::TakeNextEntry() {
    const TextList& hosts = database_.Hosts();
    Entry entry;
    entry.index = NextEntryIndex();
    for (int i = hosts.ListIndex() + 1; i < entry.index; ++i) {
        if (!headers_.IsHeader(static_cast<std::size_t>(i))) {
            CarryOver(hosts.List(static_cast<int16_t>(i)));
        }
    }
    database_.SetListIndex(entry.index);
    taken_ = true;
    const HostLine line = ParseHostLine(hosts.List(entry.index));
    entry.name = line.name;
    entry.stored = line.address;
    return entry;
}

VerifyOutcome VerifyRun::Record(const Entry& entry, const std::string& actual, bool noAnswer) {
    // From here the new list answers for this entry; left set, Results would add its old line a
    // second time.
    taken_ = false;
    VerifyOutcome outcome = VerifyOutcome::Unchecked;
    std::string line;
    // Both conditions are needed: with noAnswer set but a usable address in actual, the entry is
    // still recorded with that address.
    if (noAnswer && LookupFailed(LookupCaller::VerifyAllRun, actual, {})) {
        // Nobody said the name is gone: without a server the entry keeps what it had.
        ++unchecked_;
        line = MakeHostEntry(entry.stored, entry.name);
    } else {
        line = MakeHostEntry(actual, entry.name);
        outcome = ClassifyVerified(entry.stored, actual);
    }
    verified_.push_back(line);
    CarryOver(std::move(line));
    return outcome;
}

VerifyResults VerifyRun::TakeResults() {
    VerifyResults results;
    results.lines = LstOutput.ReleaseItems();
    results.lines.insert(results.lines.end(), std::make_move_iterator(overflow_.begin()),
                         std::make_move_iterator(overflow_.end()));
    // After the cursor: at the finish the other programs' lines that follow the last entry,
    // when stopped early also the entries not yet verified.
    const TextList& hosts = database_.Hosts();
    // Stopped while the entry under the cursor was being looked up: it keeps its line.
    const int first = taken_ ? hosts.ListIndex() : hosts.ListIndex() + 1;
    for (int i = first; i < hosts.ListCount(); ++i) {
        if (!headers_.IsHeader(static_cast<std::size_t>(i))) {
            results.lines.push_back(hosts.List(static_cast<int16_t>(i)));
        }
    }
    results.verified = std::move(verified_);
    return results;
}

bool VerifyRun::End(VerifyEnd end) {
    running_ = false;
    const ChangeOutcome outcome = database_.EndVerifyRun(TakeResults(), end);
    notAuthorized_ = outcome.notAuthorized;
    LstOutput.Clear();
    overflow_.clear();
    verified_.clear();
    return outcome.saved;
}

bool VerifyRun::Finish() {
    return End(VerifyEnd::Finish);
}

void VerifyRun::Stop() {
    End(VerifyEnd::Stop);
}

bool VerifyRun::StopQuietly() {
    // With no run going, End is not called and the database is left untouched.
    return !running_ || End(VerifyEnd::Quietly);
}

} // namespace velocitor
