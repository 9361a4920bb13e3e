#pragma once

#include "core/TextList.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velocitor {

class IFileSystem;

// The folder path with one "/" at its end: a root such as "/" already has it.
std::string WithTrailingSlash(std::string_view folder);

struct FavoritesWalk {
    // .url files found after the file list was full; they are not in it.
    std::size_t filesLeftOver = 0;
    // Folders below the start that could not be read, passed over.
    std::vector<std::string> unreadableFolders;
    bool startUnreadable = false;
};

// Adds the full path of every .url file in folder (a path ending with "/") and in the
// folders below it to fileList, depth first: a folder's own files (in the order the
// enumeration gives them), then its subfolders from the last found to the first. Hidden
// entries are never seen, and a link to a folder is never entered, so a link loop cannot
// make the walk endless. fileAdded follows each file added. Names are used as the bytes
// that the file system gives.
FavoritesWalk ScanFavoritesFolder(IFileSystem& fileSystem, const std::string& folder,
                                  TextList& fileList, const std::function<void()>& fileAdded = {});

} // namespace velocitor
