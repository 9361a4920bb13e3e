#pragma once

#include <string>

namespace velocitor {

// A fresh folder under $TMPDIR (or /tmp), removed with all its content when the object goes,
// also when a test made parts of it read-only.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + relative.
    std::string File(const std::string& relative) const;
    // Writes the bytes as given (creating the folders on the way); returns the full path.
    std::string Write(const std::string& relative, const std::string& content) const;
    // The whole file; fails the test (and returns "") when it cannot be read.
    std::string Read(const std::string& relative) const;

private:
    std::string path_;
};

} // namespace velocitor
