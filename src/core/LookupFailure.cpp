#include "core/LookupFailure.h"

#include "text/HostText.h"

namespace velocitor {

bool LookupFailed(LookupCaller caller, std::string_view address, std::string_view name) {
    const bool empty = address.empty();
    const bool zero = address == UnresolvedAddress;
    const bool isName = address == name;
    switch (caller) {
    case LookupCaller::AddModify:
        return false;
    case LookupCaller::SiteListVerify:
    case LookupCaller::VerifyAllRun:
        return empty || zero;
    case LookupCaller::BookmarkImport:
        return zero || isName;
    case LookupCaller::FavoritesImport:
        return empty || zero || isName;
    }
    return true;
}

} // namespace velocitor
