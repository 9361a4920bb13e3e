#include "core/FavoritesScan.h"

#include "platform/FileSystem.h"
#include "text/Wildcard.h"

namespace velocitor {

std::string WithTrailingSlash(std::string_view folder) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

FavoritesWalk ScanFavoritesFolder(IFileSystem& fileSystem, const std::string& folder,
                                  TextList& fileList, const std::function<void()>& fileAdded) {
    FavoritesWalk walk;
    // Folders still to enter, the next on top: the same order as calling the walk for each
    // subfolder from the last found to the first, without a stack frame per level.
    std::vector<std::string> pending{folder};
    bool first = true;
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();

        // One listing gives both the .url files and the folders below.
        const auto entries = fileSystem.ListDirectory(current, "*.*", true);
        if (!entries) {
            if (first) {
                walk.startUnreadable = true;
            } else {
                walk.unreadableFolders.push_back(current);
            }
            first = false;
            continue;
        }
        first = false;
        for (const DirectoryEntry& file : *entries) {
            if (file.folderLike || !MatchesWildcard(file.name, "*.url")) {
                continue;
            }
            if (fileList.AddItem(current + file.name)) {
                if (fileAdded) {
                    fileAdded();
                }
            } else {
                ++walk.filesLeftOver;
            }
        }
        for (const DirectoryEntry& entry : *entries) {
            // Only real folders: a link (Alias) is never entered.
            if ((entry.attributes & (FileAttr::Directory | FileAttr::Alias)) ==
                FileAttr::Directory) {
                pending.push_back(current + entry.name + "/");
            }
        }
    }
    return walk;
}

} // namespace velocitor
