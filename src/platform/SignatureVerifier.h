#pragma once

#include <string>

namespace velocitor {

// Checks a downloaded file against the update publisher's signature.
class ISignatureVerifier {
public:
    virtual ~ISignatureVerifier() = default;
    // signature is the whole text of the detached signature file. Returns "" when it is a
    // valid signature of content made with the publisher's key, else the reason.
    virtual std::string Verify(const std::string& content, const std::string& signature) const = 0;
};

} // namespace velocitor
