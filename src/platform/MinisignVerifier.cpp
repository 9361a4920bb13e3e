/*
 * Checks a file on disk against a minisign signature and a configured public key, returning an
 * empty text on success or the reason of the first check that failed. The key and the signature
 * text are parsed into fixed-size parts, their key ids are compared, and only then is the file
 * read. Two signatures must hold: one over the file or its hash, and one over that signature
 * together with the trusted comment. The second is checked last, because it builds on the first.
 */
#include "platform/MinisignVerifier.h"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

// The parts of a signature text after decoding. prehashed tells whether signature covers the
// file's hash or its bytes; globalSignature covers signature followed by trustedComment.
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
    // One spare byte lets a text that is one byte too long decode and then fail the length test.
    // Because end is passed, sodium stops at the first character that is not base64 and still
    // reports success, so end must be compared with the end of the text to refuse trailing
    // characters.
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
    // Two algorithm letters, the key id and the key: 2 + 8 + 32 = 42 bytes. The text must be the
    // base64 line alone, since a comment line before it would not decode.
    const auto bytes = DecodeBase64(Trim(text), 2 + KeyIdBytes + crypto_sign_PUBLICKEYBYTES);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::nullopt;
    }
    PublicKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, KeyIdBytes);
    std::memcpy(key.key.data(), bytes->data() + 2 + KeyIdBytes, key.key.size());
    return key;
}

// Splits at line feeds and drops one carriage return before each. A final line feed adds no empty
// line: "a\r\nb\n" gives "a" and "b". The views point into text, which must outlive them.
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
    // The first prefix is 19 characters long. Lines after the fourth are ignored.
    if (lines.size() < 4 || lines[0].substr(0, 19) != "untrusted comment: " ||
        lines[2].substr(0, TrustedPrefix.size()) != TrustedPrefix) {
        return std::nullopt;
    }
    // Two algorithm letters, the key id and the signature: 2 + 8 + 64 = 74 bytes. The global
    // signature has no such header and is 64 bytes alone.
    const auto bytes = DecodeBase64(Trim(lines[1]), 2 + KeyIdBytes + crypto_sign_BYTES);
    const auto global = DecodeBase64(Trim(lines[3]), crypto_sign_BYTES);
    if (!bytes || !global || (*bytes)[0] != 'E') {
        return std::nullopt;
    }
    Signature signature;
    // "ED" marks a signature over the hash and "Ed" one over the content itself; the second
    // letter's case is the only difference, and VerifyFile chooses how to read the file by it.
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
    // Not trimmed, unlike the base64 lines: spaces at its end are part of the signed bytes, and
    // removing them would make the global check fail.
    signature.trustedComment = std::string(lines[2].substr(TrustedPrefix.size()));
    std::memcpy(signature.globalSignature.data(), global->data(), global->size());
    return signature;
}

bool VerifyDetached(const std::array<unsigned char, crypto_sign_BYTES>& signature,
                    const unsigned char* message, std::size_t size, const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

// Closes the descriptor it owns.
class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Calls take(data, size) for each block of the file, in order; false when it cannot be read.
template <typename Take> bool ReadBlocks(const std::string& path, Take take) {
    const File file(path);
    if (file.Get() < 0) {
        return false;
    }
    ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char buffer[1 << 16];
    for (;;) {
        // A read may return less than the buffer holds, so only n bytes are passed on. A file of
        // 150000 bytes could come as blocks of 65536, 65536 and 18928.
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        // A signal interrupted the read before any data came; it is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Earlier blocks may already have gone to take, so the caller must discard what it
            // gathered when this returns false.
            return false;
        }
        if (n == 0) {
            return true;
        }
        take(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

MinisignVerifier::MinisignVerifier(std::string publicKey) : publicKey_(std::move(publicKey)) {}

std::string MinisignVerifier::VerifyFile(const std::string& nativePath,
                                         const std::string& signatureText) const {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure and repeated calls are fine.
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
    // The ids merely name the keys. Comparing them first gives a clearer reason than a failed
    // signature would, and saves reading the file.
    if (signature->keyId != key->keyId) {
        return "the file was signed with another key than the publisher's";
    }

    const std::string unreadable = "the downloaded file could not be read";
    bool valid = false;
    if (signature->prehashed) {
        crypto_generichash_state state;
        // An unkeyed BLAKE2b hash of 64 bytes. The length given here must be the same one given to
        // the final call, as it is part of the hash's parameters.
        crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
        if (!ReadBlocks(nativePath, [&state](const unsigned char* data, std::size_t size) {
                crypto_generichash_update(&state, data, size);
            })) {
            return unreadable;
        }
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash_final(&state, hash.data(), hash.size());
        // The signed message is the 64-byte hash, so the file passes through in blocks and is
        // never held whole.
        valid = VerifyDetached(signature->signature, hash.data(), hash.size(), *key);
    } else {
        // Here the signature covers the file's own bytes, and the verify call needs them in one
        // piece, so memory use grows with the file.
        std::vector<unsigned char> content;
        if (!ReadBlocks(nativePath, [&content](const unsigned char* data, std::size_t size) {
                content.insert(content.end(), data, data + size);
            })) {
            return unreadable;
        }
        valid = VerifyDetached(signature->signature, content.data(), content.size(), *key);
    }
    if (!valid) {
        return "the signature does not match the file";
    }

    // The trusted comment is signed together with the file's signature.
    std::vector<unsigned char> global(signature->signature.begin(), signature->signature.end());
    // The message is the 64 raw signature bytes followed by the comment without its prefix: a
    // comment of 20 bytes makes 84 bytes. The order must stay as it is, or valid signatures would
    // fail.
    global.insert(global.end(), signature->trustedComment.begin(), signature->trustedComment.end());
    if (!VerifyDetached(signature->globalSignature, global.data(), global.size(), *key)) {
        return "the signature's trusted comment has been altered";
    }
    return {};
}

} // namespace velocitor
