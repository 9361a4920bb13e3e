#pragma once

#include <string>

namespace velocitor {

// A key pair made by the real minisign tool (no password), kept in a folder of the test.
//
//   MinisignKey publisher(dir.File("keys"));
//   settings.publisherKey = publisher.PublicKey();
//   publisher.Sign(dir.File("Velocitor.exe"));    // writes Velocitor.exe.minisig
//
// Throws std::runtime_error when minisign fails.
class MinisignKey {
public:
    explicit MinisignKey(const std::string& folder);

    // The base64 line of the public key, as the PublisherKey setting holds it.
    const std::string& PublicKey() const { return publicKey_; }

    // Signs the file into file + ".minisig" (prehashed, or the legacy algorithm) and
    // returns that file's text.
    std::string Sign(const std::string& file, bool legacy = false,
                     const std::string& trustedComment = "") const;

private:
    std::string secretFile_;
    std::string publicKey_;
};

} // namespace velocitor
