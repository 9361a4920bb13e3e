#pragma once

#include "core/LookupFailure.h"
#include "core/TextList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velocitor {

class HostDatabase;
class IMessageBox;
class StoredHostNames;

// Texts both importers show for the limits they meet.
// More new names than a list holds: the first ones are taken.
std::string NamesLeftOverText(std::size_t leftOver);
// The database filled up while names were added.
std::string DatabaseFullText(std::size_t notAdded);
// The Favorites import: more .url files than a list holds.
std::string UrlFilesLeftOverText(std::size_t leftOver);

// What tells one importer from the other in the part of the run they share.
struct ImportWording {
    LookupCaller caller;
    std::function<std::string(int16_t count)> askText; // "add them now?"
    const char* askTitle;
    const char* declinedText; // after No
    const char* doneText;     // after the names were stored
    const char* doneTitle;
};

// How many names an import looks up at a time.
inline constexpr int ImportLookupsInFlight = 32;

// The window's labels during the shared part of the run.
struct ImportProgress {
    // After step i of the duplicate pass, count names left.
    std::function<void(std::size_t i, std::size_t count)> duplicates;
    // The duplicate pass has ended with count names in the list.
    std::function<void(int16_t count)> found;
    // Yes was answered: the lookups begin.
    std::function<void()> resolving;
    // While the k-th of count names is looked up (the first in list order not yet answered;
    // names after it may be asked meanwhile).
    std::function<void(int k, int16_t count)> beforeLookup;
    // The lookups have ended.
    std::function<void()> resolved;
};

// The part of an import that follows collecting the names: drop repeated names, take what
// the list holds, ask, resolve (several at a time, applied in list order), and add every name that
// resolved through the database's change API, in one change (read again at that moment, so that a
// line another program wrote while the question was up is kept), then tell how it went. lstDomains
// is the window's list of names; it is filled here. True when the names were looked up (Yes was
// answered), false when the run ended before.
bool FinishImport(HostDatabase& database, IMessageBox& messageBox, std::vector<std::string> names,
                  TextList& lstDomains, const ImportWording& wording,
                  const ImportProgress& progress);

} // namespace velocitor
