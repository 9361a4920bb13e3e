/*
 * Signs one file with the minisign tool and checks that the verifier accepts it only with the
 * right key, content and signature. The keys and signatures are made once and shared; each case
 * copies what it needs, alters one part and passes key, file and signature text to VerifyFile. An
 * empty result means accepted, any other text is the reason, and the cases look for a part of it
 * so that a refusal for the wrong cause fails too.
 */
#include "platform/MinisignVerifier.h"
#include "support/Minisign.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace velocitor {
namespace {

// Keys and signatures made once by the real minisign tool for all cases.
struct Signed {
    // Declared first, so the folder exists before the keys are made in it and is destroyed after
    // them.
    TempDir dir;
    // Several blocks of the streamed hash.
    std::string content = std::string("MZ\x90\0\3\0\0\0", 8) + std::string(200000, 'x');
    std::unique_ptr<MinisignKey> publisher;
    std::unique_ptr<MinisignKey> other;
    std::string prehashed; // .minisig texts
    std::string legacy;

    Signed() {
        publisher = std::make_unique<MinisignKey>(dir.File("publisher"));
        other = std::make_unique<MinisignKey>(dir.File("other"));
        const std::string file = dir.Write("Velocitor.exe", content);
        // The second argument picks the format: false signs a hash of the file, true signs in the
        // legacy way. The third is the trusted comment that two cases alter later.
        prehashed = publisher->Sign(file, false, "Velocitor 4.23");
        legacy = publisher->Sign(file, true, "Velocitor 4.23");
    }
};

// The static is built on the first call and shared from then on. It comes back as a plain
// reference, so callers must change copies only.
Signed& Fixture() {
    static Signed fixture;
    return fixture;
}

enum class Key { Publisher, Other, SameIdOtherKey, None, Malformed };
enum class Change { None, FileByte, TrustedComment, NoSignatureFile, CrLfLines, Algorithm, NoFile };

struct VerifyCase {
    const char* name;
    bool legacy;
    Key key;
    Change change;
    const char* reason; // part of the failure text; "" when the check passes
};
void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces the first hit. A text without from fails the test, since an unaltered signature would
// otherwise pass for a tampered one.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class SignatureCheck : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(SignatureCheck, AcceptsOnlyAnIntactFileSignedWithThePublishersKey) {
    const VerifyCase& c = GetParam();
    Signed& f = Fixture();

    std::string key;
    switch (c.key) {
    case Key::Publisher:
        key = f.publisher->PublicKey();
        break;
    case Key::Other:
        key = f.other->PublicKey();
        break;
    // Characters 0-15 hold the algorithm, the key id and two key bytes.
    case Key::SameIdOtherKey:
        // 16 base64 characters are 12 bytes: 2 for the algorithm, 8 for the key id, 2 of the key.
        // The id still matches, so the verifier gets past the id check and has to fail on the
        // signature itself.
        key = f.publisher->PublicKey().substr(0, 16) + f.other->PublicKey().substr(16);
        break;
    case Key::None:
        // Blanks alone must count as no key set, not as a malformed one.
        key = "  ";
        break;
    case Key::Malformed:
        // 40 characters are still whole base64 groups and decode to 30 bytes, where a public key
        // has 42: only the length is wrong.
        key = f.publisher->PublicKey().substr(0, 40);
        break;
    }

    std::string content = f.content;
    std::string signature = c.legacy ? f.legacy : f.prehashed;
    switch (c.change) {
    case Change::None:
        break;
    // The content has 200008 bytes, so byte 199908 turns from x to y and the size stays the same.
    case Change::FileByte:
        // In the last block that the hash takes.
        content[content.size() - 100] = 'y';
        break;
    case Change::TrustedComment:
        // The file's own signature stays intact; only the second signature, which covers the
        // trusted comment, can reveal this change.
        signature = Replace(signature, "Velocitor 4.23", "Velocitor 9.99");
        break;
    case Change::NoSignatureFile:
        signature.clear();
        break;
    case Change::CrLfLines:
        // The insertion moves the line feed to at + 1, so the search goes on at at + 2; from at +
        // 1 it would find the same one for ever.
        for (auto at = signature.find('\n'); at != std::string::npos;
             at = signature.find('\n', at + 2)) {
            signature.insert(at, 1, '\r');
        }
        break;
    case Change::Algorithm: {
        // Claim the other algorithm: "ED" and "Ed" encode as "RUQ" and "RWQ".
        const auto line = signature.find('\n') + 1;
        // A prehashed signature starts with "RUQ", so U becomes W and the verifier takes it for a
        // legacy one. It then checks the file's bytes against a signature made over their hash,
        // which cannot match.
        signature[line + 1] = signature[line + 1] == 'U' ? 'W' : 'U';
        break;
    }
    case Change::NoFile:
        break;
    }

    TempDir dir;
    const std::string file =
        c.change == Change::NoFile ? dir.File("missing.exe") : dir.Write("Velocitor.exe", content);
    const std::string result = MinisignVerifier(key).VerifyFile(file, signature);
    if (*c.reason == '\0') {
        EXPECT_EQ(result, "");
    } else {
        EXPECT_NE(result.find(c.reason), std::string::npos) << result;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureCheck,
    ::testing::Values(
        VerifyCase{"Prehashed", false, Key::Publisher, Change::None, ""},
        VerifyCase{"Legacy", true, Key::Publisher, Change::None, ""},
        VerifyCase{"SignatureWithCrLf", false, Key::Publisher, Change::CrLfLines, ""},
        VerifyCase{"OtherKey", false, Key::Other, Change::None, "another key"},
        VerifyCase{"SameKeyIdOtherKey", false, Key::SameIdOtherKey, Change::None, "does not match"},
        VerifyCase{"TamperedFile", false, Key::Publisher, Change::FileByte, "does not match"},
        VerifyCase{"TamperedFileLegacy", true, Key::Publisher, Change::FileByte, "does not match"},
        VerifyCase{"TamperedTrustedComment", false, Key::Publisher, Change::TrustedComment,
                   "trusted comment"},
        VerifyCase{"TamperedTrustedCommentLegacy", true, Key::Publisher, Change::TrustedComment,
                   "trusted comment"},
        VerifyCase{"PrehashedClaimedLegacy", false, Key::Publisher, Change::Algorithm,
                   "does not match"},
        VerifyCase{"NoSignatureFile", false, Key::Publisher, Change::NoSignatureFile,
                   "not a minisign signature"},
        VerifyCase{"FileGone", false, Key::Publisher, Change::NoFile, "could not be read"},
        VerifyCase{"FileGoneLegacy", true, Key::Publisher, Change::NoFile, "could not be read"},
        VerifyCase{"NoKeySet", false, Key::None, Change::None, "no publisher key"},
        VerifyCase{"MalformedKey", false, Key::Malformed, Change::None,
                   "not a minisign public key"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignatureCheck, GarbledSignatureLinesAreRefused) {
    Signed& f = Fixture();
    const MinisignVerifier verifier(f.publisher->PublicKey());
    const std::string file = f.dir.File("Velocitor.exe");
    // "RUQ=" and "AAAA" are valid base64 but decode to only 2 and 3 bytes, far too short for
    // signatures.
    const std::string lines[] = {"untrusted comment: x", "RUQ=", "trusted comment: y", "AAAA"};
    EXPECT_NE(verifier.VerifyFile(file, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" +
                                            lines[3] + "\n"),
              "");
    // The right lines in the wrong order.
    std::string swapped = f.prehashed;
    const auto first = swapped.find('\n');
    // Without its first line each remaining line stands one place too early, so the signature is
    // where a comment belongs.
    EXPECT_NE(verifier.VerifyFile(file, swapped.substr(first + 1)), "");
}

} // namespace
} // namespace velocitor
