#pragma once

#include "platform/SignatureVerifier.h"

#include <string>

namespace velocitor {

// Signatures in the minisign format: Ed25519 over the file's BLAKE2b-512 hash ("ED", the
// default) or over the file itself ("Ed", legacy), plus the global signature over the
// signature and the trusted comment. The key is the base64 line of a minisign public key.
// A prehashed signature is checked by streaming the file into the hash, as minisign does; a
// legacy one needs the whole file in memory.
class MinisignVerifier : public ISignatureVerifier {
public:
    explicit MinisignVerifier(std::string publicKey);
    std::string VerifyFile(const std::string& nativePath,
                           const std::string& signature) const override;

private:
    std::string publicKey_;
};

} // namespace velocitor
