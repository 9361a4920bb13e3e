#include "platform/MinisignVerifier.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velocitor {

namespace {

constexpr std::size_t KeyIdBytes = 8;
constexpr std::string_view TrustedPrefix = "trusted comment: ";

struct PublicKey {
    std::array<unsigned char, KeyIdBytes> keyId;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
    bool prehashed;
    std::array<unsigned char, KeyIdBytes> keyId;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    std::string trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature;
};

std::string_view Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Exactly `size` bytes from base64, or nullopt.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text, std::size_t size) {
    std::vector<unsigned char> bytes(size + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
    const auto bytes = DecodeBase64(Trim(text), 2 + KeyIdBytes + crypto_sign_PUBLICKEYBYTES);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::nullopt;
    }
    PublicKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, KeyIdBytes);
    std::memcpy(key.key.data(), bytes->data() + 2 + KeyIdBytes, key.key.size());
    return key;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// untrusted comment, signature line, trusted comment, global signature line.
std::optional<Signature> ParseSignature(std::string_view text) {
    const auto lines = Lines(text);
    if (lines.size() < 4 || lines[0].substr(0, 19) != "untrusted comment: " ||
        lines[2].substr(0, TrustedPrefix.size()) != TrustedPrefix) {
        return std::nullopt;
    }
    const auto bytes = DecodeBase64(Trim(lines[1]), 2 + KeyIdBytes + crypto_sign_BYTES);
    const auto global = DecodeBase64(Trim(lines[3]), crypto_sign_BYTES);
    if (!bytes || !global || (*bytes)[0] != 'E') {
        return std::nullopt;
    }
    Signature signature;
    if ((*bytes)[1] == 'D') {
        signature.prehashed = true;
    } else if ((*bytes)[1] == 'd') {
        signature.prehashed = false;
    } else {
        return std::nullopt;
    }
    std::memcpy(signature.keyId.data(), bytes->data() + 2, KeyIdBytes);
    std::memcpy(signature.signature.data(), bytes->data() + 2 + KeyIdBytes,
                signature.signature.size());
    signature.trustedComment = std::string(lines[2].substr(TrustedPrefix.size()));
    std::memcpy(signature.globalSignature.data(), global->data(), global->size());
    return signature;
}

bool VerifyDetached(const std::array<unsigned char, crypto_sign_BYTES>& signature,
                    const unsigned char* message, std::size_t size, const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

} // namespace

MinisignVerifier::MinisignVerifier(std::string publicKey) : publicKey_(std::move(publicKey)) {}

std::string MinisignVerifier::Verify(const std::string& content,
                                     const std::string& signatureText) const {
    if (sodium_init() < 0) {
        return "the signature library could not be initialised";
    }
    if (Trim(publicKey_).empty()) {
        return "no publisher key is set (PublisherKey in [Update])";
    }
    const auto key = ParsePublicKey(publicKey_);
    if (!key) {
        return "the publisher key (PublisherKey in [Update]) is not a minisign public key";
    }
    const auto signature = ParseSignature(signatureText);
    if (!signature) {
        return "the signature file is not a minisign signature";
    }
    if (signature->keyId != key->keyId) {
        return "the file was signed with another key than the publisher's";
    }

    bool valid = false;
    if (signature->prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(),
                           reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                           nullptr, 0);
        valid = VerifyDetached(signature->signature, hash.data(), hash.size(), *key);
    } else {
        valid = VerifyDetached(signature->signature,
                               reinterpret_cast<const unsigned char*>(content.data()),
                               content.size(), *key);
    }
    if (!valid) {
        return "the signature does not match the file";
    }

    // The trusted comment is signed together with the file's signature.
    std::vector<unsigned char> global(signature->signature.begin(), signature->signature.end());
    global.insert(global.end(), signature->trustedComment.begin(), signature->trustedComment.end());
    if (!VerifyDetached(signature->globalSignature, global.data(), global.size(), *key)) {
        return "the signature's trusted comment has been altered";
    }
    return {};
}

} // namespace velocitor
