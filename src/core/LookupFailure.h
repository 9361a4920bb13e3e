#pragma once

#include <string_view>

namespace velocitor {

// Each caller of ResolveHost has its own test for a failed lookup; they all live here.
enum class LookupCaller {
    AddModify,       // the main window's Go: stores whatever came back, never a failure
    SiteListVerify,  // empty or UnresolvedAddress ("0.0.0.0")
    VerifyAllRun,    // UnresolvedAddress or empty
    BookmarkImport,  // UnresolvedAddress or equal to the name
    FavoritesImport, // empty, UnresolvedAddress or equal to the name
};

bool LookupFailed(LookupCaller caller, std::string_view address, std::string_view name);

} // namespace velocitor
