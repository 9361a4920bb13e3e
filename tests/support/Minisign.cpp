/*
 * Drives the minisign command line tool to make a key pair and sign files with it. The constructor
 * generates the pair and keeps the public key's text and the secret key's path. Sign uses that
 * path later, so the key folder must still exist then.
 */
#include "support/Minisign.h"

#include "support/Process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace velocitor {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns a non-zero exit into an exception that carries the tool's output.
void Run(const std::vector<std::string>& args) {
    const ProgramResult result = RunProgram(args);
    if (result.exitCode != 0) {
        throw std::runtime_error("minisign failed: " + result.output);
    }
}

} // namespace

MinisignKey::MinisignKey(const std::string& folder) {
    std::filesystem::create_directories(folder);
    secretFile_ = folder + "/minisign.key";
    const std::string publicFile = folder + "/minisign.pub";
    // -W makes a key without a password, so no prompt waits for input; -f replaces an existing
    // pair.
    Run({"minisign", "-G", "-f", "-W", "-p", publicFile, "-s", secretFile_});
    // untrusted comment, then the key's base64 line.
    std::istringstream lines(ReadText(publicFile));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, publicKey_);
    if (publicKey_.empty()) {
        throw std::runtime_error("minisign wrote no public key to " + publicFile);
    }
}

std::string MinisignKey::Sign(const std::string& file, bool legacy,
                              const std::string& trustedComment) const {
    std::vector<std::string> args = {"minisign", "-S", "-s", secretFile_, "-m", file};
    if (legacy) {
        args.push_back("-l");
    }
    // Without -t, minisign writes its own default trusted comment.
    if (!trustedComment.empty()) {
        args.insert(args.end(), {"-t", trustedComment});
    }
    Run(args);
    return ReadText(file + ".minisig");
}

} // namespace velocitor
