#include "core/ImportRun.h"

#include "core/HostDatabase.h"
#include "core/ImportRules.h"
#include "platform/MessageBox.h"

#include <utility>

namespace velocitor {

std::string NamesLeftOverText(std::size_t leftOver) {
    return "Velocitor found more new servers than it can take in one run. It takes the first "
           "32767 now; " +
           std::to_string(leftOver) + (leftOver == 1 ? " more is" : " more are") +
           " left for a next run of the import.";
}

std::string DatabaseFullText(std::size_t notAdded) {
    return "The host database is full: it holds the most lines it can (32767). " +
           std::to_string(notAdded) + (notAdded == 1 ? " server was" : " servers were") +
           " not added.";
}

std::string UrlFilesLeftOverText(std::size_t leftOver) {
    return "Velocitor found more .url files than it can take in one run and read the first "
           "32767 of them. " +
           std::to_string(leftOver) + (leftOver == 1 ? " more was" : " more were") +
           " left out: run the import again on a folder further down to take " +
           (leftOver == 1 ? "it." : "them.");
}

bool FinishImport(HostDatabase& database, IMessageBox& messageBox, std::vector<std::string> names,
                  TextList& lstDomains, const ImportWording& wording,
                  const ImportProgress& progress) {
    if (names.empty()) {
        messageBox.Show("No bookmarks are not already added!", Mb::OkOnly | Mb::Information,
                        "Information");
        return false;
    }
    RemoveDuplicates(names, progress.duplicates);
    const std::size_t found = names.size();
    const std::size_t leftOver = found - lstDomains.AddItems(std::move(names));
    const int16_t count = lstDomains.ListCount();
    if (progress.found) {
        progress.found(count);
    }
    if (leftOver > 0) {
        messageBox.Show(NamesLeftOverText(leftOver), Mb::OkOnly | Mb::Exclamation, "");
    }
    if (messageBox.Show(wording.askText(count), Mb::YesNo | Mb::Question, wording.askTitle) !=
        MbResult::Yes) {
        messageBox.Show(wording.declinedText, Mb::OkOnly | Mb::Information, "Information");
        return false;
    }

    if (progress.resolving) {
        progress.resolving();
    }
    // A text that no host can have (a crafted line's space or control character) would store
    // two names, or a cut one, in one entry: it is passed over like a name that does not
    // resolve, without asking anyone.
    std::vector<std::string> asked;
    std::vector<int16_t> askedIndex; // of each asked name in lstDomains
    for (int16_t i = 0; i < count; ++i) {
        if (IsImportableHostName(lstDomains.List(i))) {
            asked.push_back(lstDomains.List(i));
            askedIndex.push_back(i);
        }
    }
    // The label counts the names in list order: it names the first one still being looked up.
    int shown = 0;
    const auto showProgress = [&](std::size_t done) {
        const int k = done < askedIndex.size() ? askedIndex[done] + 1 : count;
        if (k != shown && progress.beforeLookup) {
            progress.beforeLookup(k, count);
        }
        shown = k;
    };
    const std::vector<std::string> addresses =
        database.ResolveHosts(asked, ImportLookupsInFlight, showProgress);
    std::vector<HostEdit> edits;
    std::vector<int16_t> listIndex; // of each edit's name in lstDomains
    for (std::size_t i = 0; i < asked.size() && i < addresses.size(); ++i) {
        if (!LookupFailed(wording.caller, addresses[i], asked[i])) {
            edits.push_back(HostEdit::Set(asked[i], addresses[i]));
            listIndex.push_back(askedIndex[i]);
        }
    }
    if (progress.resolved) {
        progress.resolved();
    }

    const ChangeOutcome outcome = database.Change(edits);
    if (outcome.refused) {
        return true;
    }
    if (outcome.notAdded > 0) {
        // Counted as the names left: the first that found the database full and every name
        // after it in the list.
        const int16_t firstLeft = listIndex[edits.size() - outcome.notAdded];
        messageBox.Show(DatabaseFullText(static_cast<std::size_t>(count - firstLeft)),
                        Mb::OkOnly | Mb::Exclamation, "");
    }
    if (outcome.saved) {
        messageBox.Show(wording.doneText, Mb::OkOnly | Mb::Information, wording.doneTitle);
    }
    return true;
}

} // namespace velocitor
