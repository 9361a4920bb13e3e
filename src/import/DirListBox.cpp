/*
 * Lists one open folder as rows: the folders from the root down to it, then its subfolders, and
 * moves elsewhere when a row is activated. SetPath does the work; the constructor's handler only
 * feeds it the path of the activated row. Row n of the widget and rowPaths_[n] must describe the
 * same folder, so both are cleared and filled together.
 */
#include "import/DirListBox.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QStyle>

namespace velocitor {

namespace {

// "/a//b/" -> "/a/b"; a relative path stays relative.
std::string Normalised(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out += c;
    }
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

QString Indent(int depth) {
    return QString(depth * 2, QLatin1Char(' '));
}

} // namespace

DirListBox::DirListBox(IFileSystem& fileSystem, QWidget* parent)
    : QListWidget(parent), fileSystem_(fileSystem) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting would move rows without moving their entries in rowPaths_.
    setSortingEnabled(false);
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = this->row(item);
        if (row >= 0) {
            SetPath(RowPath(row));
        }
    });
}

bool DirListBox::SetPath(const std::string& nativeFolder) {
    // A copy is needed: the row handler passes a reference into rowPaths_, which is cleared below.
    // nativeFolder must not be used after that.
    const std::string path = Normalised(nativeFolder);
    if (path.empty() || path.front() != '/') {
        return false;
    }
    // Read before anything is cleared, so that a failure leaves the list and path_ untouched.
    const auto entries = fileSystem_.ListDirectory(path, "*.*", true);
    if (!entries) {
        return false;
    }
    clear();
    rowPaths_.clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The folders from the root down to the open one.
    std::vector<std::string> chain{"/"};
    // Each slash ends one ancestor: "/a/b" gives "/", "/a" and "/a/b". For "/" the loop does not
    // run and the chain is the root alone.
    for (std::size_t at = 1; at < path.size();) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) {
            next = path.size();
        }
        chain.push_back(path.substr(0, next));
        at = next + 1;
    }
    int depth = 0;
    for (const std::string& folder : chain) {
        const std::size_t slash = folder.rfind('/');
        const std::string name = folder == "/" ? folder : folder.substr(slash + 1);
        addItem(new QListWidgetItem(openIcon, Indent(depth) + QFile::decodeName(name.c_str())));
        rowPaths_.push_back(folder);
        ++depth;
    }
    const int openRow = count() - 1;
    const std::string prefix = path == "/" ? path : path + "/";
    for (const DirectoryEntry& entry : *entries) {
        // One test for two bits: Directory must be set and Alias clear.
        if ((entry.attributes & (FileAttr::Directory | FileAttr::Alias)) != FileAttr::Directory) {
            continue;
        }
        addItem(
            new QListWidgetItem(closedIcon, Indent(depth) + QFile::decodeName(entry.name.c_str())));
        rowPaths_.push_back(prefix + entry.name);
    }
    setCurrentRow(openRow);
    path_ = path;
    emit PathChanged();
    return true;
}

} // namespace velocitor
