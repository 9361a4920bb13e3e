#pragma once

#include <QListWidget>

#include <string>
#include <vector>

namespace velocitor {

class IFileSystem;

// A directory list: the open folder, the folders above it and its subfolders, one per row,
// indented by depth. A double-click (or Enter) on a row opens that folder; a single click
// only highlights it. Hidden folders are not shown, nor links to folders.
class DirListBox : public QListWidget {
    Q_OBJECT

public:
    DirListBox(IFileSystem& fileSystem, QWidget* parent = nullptr);

    // The open folder, a native path without a trailing "/" (but "/" itself for the root).
    const std::string& Path() const { return path_; }
    // Opens the folder. False, and the list stays as it was, when it cannot be read.
    bool SetPath(const std::string& nativeFolder);
    // The folder that a row stands for.
    const std::string& RowPath(int row) const {
        return rowPaths_.at(static_cast<std::size_t>(row));
    }

signals:
    void PathChanged();

private:
    IFileSystem& fileSystem_;
    std::string path_;
    std::vector<std::string> rowPaths_;
};

} // namespace velocitor
