#pragma once

#include <string>

namespace velocitor {

// Checks a downloaded file against the update publisher's signature.
class ISignatureVerifier {
public:
    virtual ~ISignatureVerifier() = default;
    // signature is the whole text of the detached signature file. Returns "" when it is a
    // valid signature of the file at nativePath made with the publisher's key, else the
    // reason (also when the file cannot be read).
    virtual std::string VerifyFile(const std::string& nativePath,
                                   const std::string& signature) const = 0;
};

} // namespace velocitor
