#pragma once

#include "platform/FileSystem.h"

namespace velocitor {

// IFileSystem on POSIX calls. Saves go through a temporary file in the same folder, are
// flushed with fsync, take the old file's mode and replace the file with rename(), so a
// crash or a full disk leaves either the old or the new content complete.
class PosixFileSystem : public IFileSystem {
public:
    FileRead ReadWholeFile(const std::string& nativePath) override;
    void ReadWholeFile(const std::string& nativePath, FileRead& result) override;
    std::optional<std::string> ReadFile(const std::string& nativePath) override;
    std::string WriteFileAtomically(const std::string& nativePath,
                                    std::string_view content) override;
    FileRead ReadTrustedFile(const std::string& nativePath, const std::string& ownerOf) override;
    std::string WriteTrustedFile(const std::string& nativePath, std::string_view content) override;
    bool NameExists(const std::string& nativePath) override;
    std::unique_ptr<IFileLock> WriterLock(const std::string& nativeHostsFile) override;
    void RemoveLeftoverTempFiles(const std::string& nativePath) override;
    std::optional<FileStamp> StampOf(const std::string& nativePath) override;
    std::string DeleteFile(const std::string& nativePath) override;
    bool FileExists(const std::string& nativePath) override;
    NewFile CreateNewFile(const std::string& nativePath, const std::string& content,
                          std::string& reason) override;
    std::string CreateFolder(const std::string& nativePath) override;
    std::string RenameFile(const std::string& fromNativePath,
                           const std::string& toNativePath) override;
    std::optional<std::string> MakePrivateTempFolder() override;
    std::string RemoveFolder(const std::string& nativePath) override;
    std::optional<std::vector<DirectoryEntry>> ListDirectory(const std::string& nativeFolder,
                                                             const std::string& pattern,
                                                             bool withFolders) override;
    std::optional<int> GetAttr(const std::string& nativePath) override;
};

} // namespace velocitor
