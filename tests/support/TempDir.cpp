/*
 * Creates a uniquely named folder, joins relative paths to it and deletes the tree at the end. The
 * constructor throws when there is no folder to work in, Write and Read record a test failure, and
 * the destructor ignores errors by passing an error code.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace velocitor {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velocitor-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give the owner back the rights a test may have taken away, or removal fails.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Each folder gets its rights back before increment tries to enter it.
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
        // fs::permissions follows links by default, so a link could change a file outside this
        // folder.
        if (!it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& relative) const {
    return path_ + "/" + relative;
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
    std::string path = File(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so a failed late write shows in the check below.
    out.close();
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
    return path;
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(File(relative), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << File(relative);
        return "";
    }
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace velocitor
