#pragma once

#include <cstdint>
#include <string>

namespace velocitor {

// The two shell calls of web page opening, with the results the Windows functions give:
// greater than 32 on success, else an error number.
class IShell {
public:
    virtual ~IShell() = default;

    static constexpr int FileNotFound = 2;
    static constexpr int NoAssociation = 31; // SE_ERR_NOASSOC
    static constexpr int Success = 42;

    // FindExecutableA: the program associated with the file (a Windows or native path;
    // directory may be null). On success the program's path followed by a NUL is written
    // over the start of result, which grows when the path does not fit.
    virtual int FindExecutableA(const std::string& file, const char* directory,
                                std::string& result) = 0;
    // The same for a content type ("text/html"), for when there is no file to ask about.
    virtual int FindExecutableForType(const std::string& contentType, std::string& result) = 0;

    // ShellExecuteA: starts file (a program found above) with parameters. The program runs on
    // its own: it outlives ours.
    virtual int ShellExecuteA(std::intptr_t ownerWindow, const std::string& operation,
                              const std::string& file, const std::string& parameters,
                              const char* directory, int showCommand) = 0;
};

} // namespace velocitor
