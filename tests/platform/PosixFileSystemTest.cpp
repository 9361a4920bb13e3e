/*
 * Exercises whole-file reading, atomic writing and deleting on a real temporary folder, and the
 * lookup of the program's own folder. Writing and deleting answer with a text that is empty on
 * success, while reading gives either an optional or a FileRead that the caller keeps and passes
 * in again. The writing tests also pin down which permission bits a new, an existing and a linked
 * file end up with.
 */
#include "platform/PosixFileSystem.h"
#include "platform/ProgramFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace velocitor {
namespace {

TEST(PosixFileSystem, ReadsWritesAndDeletes) {
    TempDir dir;
    PosixFileSystem fs;
    const std::string file = dir.File("f");
    EXPECT_FALSE(fs.ReadFile(file).has_value());
    EXPECT_FALSE(fs.FileExists(file));
    // The length of 5 is needed because the text would otherwise end at the zero byte; the read
    // must give back that byte and the CR LF unchanged.
    EXPECT_EQ(fs.WriteFileAtomically(file, std::string("a\0b\r\n", 5)), "");
    EXPECT_EQ(fs.ReadFile(file), std::string("a\0b\r\n", 5));
    EXPECT_TRUE(fs.FileExists(file));
    EXPECT_EQ(fs.WriteFileAtomically(file, ""), "");
    EXPECT_EQ(fs.ReadFile(file), "");
    EXPECT_EQ(fs.DeleteFile(file), "");
    EXPECT_FALSE(fs.FileExists(file));
    EXPECT_EQ(fs.DeleteFile(file), "") << "a missing file is no failure";
    EXPECT_FALSE(fs.FileExists(dir.Path())) << "a folder is no file";
    EXPECT_FALSE(fs.ReadFile(dir.Path()).has_value());
    EXPECT_NE(fs.WriteFileAtomically(dir.Path(), "x"), "");
    // The missing parent folder is not created; the write fails.
    EXPECT_NE(fs.WriteFileAtomically(dir.File("missing/f"), "x"), "");
}

// One FileRead used for read after read, as the host database keeps its buffer: each result
// is the file just read, with nothing left over from the one before.
TEST(PosixFileSystem, AReadIntoAKeptResultLeavesNothingOfTheLastRead) {
    TempDir dir;
    PosixFileSystem fs;
    dir.Write("big", std::string(200000, 'b'));
    dir.Write("small", "s\r\n");
    FileRead read;
    // The big file goes first, so that anything left of its 200000 bytes would show up behind the
    // 3 bytes of the small one.
    fs.ReadWholeFile(dir.File("big"), read);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.content, std::string(200000, 'b'));
    const FileStamp bigStamp = read.stamp;

    fs.ReadWholeFile(dir.File("small"), read);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.content, "s\r\n");
    EXPECT_FALSE(read.stamp == bigStamp);

    // A failed read has to clear the content as well, or the caller would take the small file's
    // text for this path's.
    fs.ReadWholeFile(dir.Path(), read);
    EXPECT_EQ(read.status, FileRead::Status::Failed);
    EXPECT_EQ(read.reason, "it is not a regular file");
    EXPECT_EQ(read.content, "");

    fs.ReadWholeFile(dir.File("missing"), read);
    // Missing is kept apart from Failed: it carries no reason and a blank stamp.
    EXPECT_EQ(read.status, FileRead::Status::Missing);
    EXPECT_EQ(read.reason, "");
    EXPECT_EQ(read.content, "");
    EXPECT_TRUE(read.stamp == FileStamp{});

    // Neither of the two failures before may stick to the kept result.
    fs.ReadWholeFile(dir.File("small"), read);
    EXPECT_TRUE(read.Ok());
    EXPECT_EQ(read.content, "s\r\n");
}

TEST(PosixFileSystem, SaveThroughALinkReplacesItsTarget) {
    // /etc/hosts may be a link; the link must stay a link.
    TempDir dir;
    PosixFileSystem fs;
    dir.Write("real/hosts", "old\r\n");
    // 0604 is not a mode the usual masks give a new file, so finding it afterwards shows that it
    // was carried over from the old one.
    chmod(dir.File("real/hosts").c_str(), 0604);
    std::filesystem::create_symlink(dir.File("real/hosts"), dir.File("hosts"));
    EXPECT_EQ(fs.WriteFileAtomically(dir.File("hosts"), "new\r\n"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("hosts")));
    EXPECT_EQ(dir.Read("real/hosts"), "new\r\n");
    struct stat st {};
    ASSERT_EQ(stat(dir.File("real/hosts").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// The folder of the running executable: here, the test program's own build folder.
TEST(PosixFileSystem, NewFileTakesTheModeTheUmaskGives) {
    TempDir dir;
    PosixFileSystem fs;
    // The mask belongs to the whole process and can only be read by setting it, so 022 serves just
    // to get the old value, which is put back after the loop.
    const mode_t saved = ::umask(022);
    // The expected mode is 0666 without the bits of the mask: 0666 & ~027 = 0640.
    for (const auto& [mask, mode] :
         {std::pair<mode_t, mode_t>{027, 0640}, {002, 0664}, {077, 0600}}) {
        ::umask(mask);
        // Each mask gets its own name, so that the first write in a round creates the file; the
        // number is decimal, so 027 gives "new23".
        const std::string file = dir.File("new" + std::to_string(mask));
        EXPECT_EQ(fs.WriteFileAtomically(file, "x"), "");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "umask " << mask;
        // An existing file keeps its own mode, whatever the mask.
        ::chmod(file.c_str(), 0604);
        EXPECT_EQ(fs.WriteFileAtomically(file, "y"), "");
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
    ::umask(saved);
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    const std::string folder = NativeProgramFolder();
    // The expected path has its links resolved, so the folder must be given in that form too.
    EXPECT_EQ(folder, std::filesystem::canonical(VELOCITOR_TEST_BINARY_DIR).string());
    EXPECT_NE(folder.back(), '/');
}

} // namespace
} // namespace velocitor
