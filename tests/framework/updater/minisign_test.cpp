/*
 * Tests the minisign reader and verifier. A fixture makes two signing keys and a 100,000-byte
 * package in a temporary directory. Each test parses a public key text and a signature text, then
 * passes both, with a read-only descriptor on the package, to verify_file. On success verify_file
 * yields the trusted comment, and on failure a fixed error text that the tests compare word for
 * word. Separate cases check that malformed key and signature texts are refused, and how
 * signed_version picks the version token out of a comment.
 */
#include "framework/updater/minisign.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include "support/temp_dir.hpp"
#include "support/update_package.hpp"

namespace {

using namespace quorvane_lib::framework::updater;
using namespace quorvane_lib::framework::updater::minisign;
using quorvane_test::SigningKey;
using quorvane_test::TempDir;

// Owns a read-only descriptor for one scope and closes it when destroyed; if open fails the value
// stays -1, the destructor skips it and get() returns it unchanged.
class Fd {
public:
    // O_CLOEXEC closes the descriptor in any program started through exec, so it is not inherited.
    explicit Fd(const std::filesystem::path& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Encodes text as padded standard-alphabet base64 with libsodium. For 3 bytes of input,
// ENCODED_LEN is 5: four characters plus the NUL, so the result has 4 characters.
std::string base64(const std::string& text) {
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

// Members are initialised in declaration order, so dir exists before the two keys and the package
// are created inside it; release is the expected signer and other only ever signs as the wrong
// key.
class Minisign : public ::testing::Test {
protected:
    TempDir dir;
    SigningKey key{dir.path(), "release"};
    SigningKey other{dir.path(), "other"};
    std::filesystem::path package = dir.write("package.tar.gz", std::string(100'000, 'p'));
};

TEST_F(Minisign, VerifiesBothSignatureFormsAndAnswersTheTrustedComment) {
    // Runs the same checks for both signature forms; legacy signatures must parse with prehashed
    // false and the default form with prehashed true.
    for (bool legacy : {false, true}) {
        auto public_key = parse_public_key(key.public_text());
        auto signature = parse_signature(key.sign(package, "timestamp:1 version:1.2.0", legacy));
        ASSERT_TRUE(public_key) << public_key.error();
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->prehashed, !legacy);
        Fd fd(package);
        auto trusted = verify_file(*public_key, *signature, fd.get());
        ASSERT_TRUE(trusted) << trusted.error();
        // The trusted comment comes back exactly as it was signed, spaces included.
        EXPECT_EQ(*trusted, "timestamp:1 version:1.2.0");
    }
}

TEST_F(Minisign, TheBase64FormsReadLikeTheFiles) {
    // Build settings carry the key, manifests the signature, as base64 of the file.
    auto from_file = parse_public_key(key.public_text());
    auto from_base64 = parse_public_key(base64(key.public_text()));
    ASSERT_TRUE(from_file && from_base64);
    // Whichever form was read, the key bytes and key id must be identical.
    EXPECT_EQ(from_file->key, from_base64->key);
    EXPECT_EQ(from_file->key_id, from_base64->key_id);
    const std::string signature_text = key.sign(package, "version:1.2.0");
    auto signature = parse_signature(base64(signature_text));
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->trusted_comment, "version:1.2.0");
}

TEST_F(Minisign, RefusesTamperedPackagesCommentsAndOtherKeys) {
    auto public_key = parse_public_key(key.public_text());
    ASSERT_TRUE(public_key);
    const std::string good = key.sign(package, "version:1.2.0");

    {  // another key signed it: refused on the key id alone
        auto signature = parse_signature(other.sign(package, "version:1.2.0"));
        ASSERT_TRUE(signature);
        Fd fd(package);
        auto verified = verify_file(*public_key, *signature, fd.get());
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), "the package was signed with another key");
    }
    {  // the trusted comment was edited after signing
        std::string edited = good;
        // Replaces the 13 characters of version:1.2.0 in place; the edited text still parses, so
        // only verification can refuse it.
        edited.replace(edited.find("version:1.2.0"), 13, "version:9.9.9");
        auto signature = parse_signature(edited);
        ASSERT_TRUE(signature);
        Fd fd(package);
        auto verified = verify_file(*public_key, *signature, fd.get());
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), "the signature's trusted comment does not match");
    }
    {  // one byte of the package changed
        auto signature = parse_signature(good);
        ASSERT_TRUE(signature);
        // Rewrites the package at the same length with only the last byte changed from p to q; the
        // descriptor opened afterwards reads the altered bytes.
        dir.write("package.tar.gz", std::string(99'999, 'p') + "q");
        Fd fd(package);
        auto verified = verify_file(*public_key, *signature, fd.get());
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), "the package's signature does not match");
    }
}

TEST(MinisignReaders, RefuseMalformedText) {
    const char* keys[] = {"", "untrusted comment: x\n", "untrusted comment: x\nnot base64!\n",
                          "untrusted comment: x\nRWQ=\n", "bm90IGEga2V5"};
    // Each text is refused, from the empty text and a header with no key line to several malformed
    // key lines; a failing text is printed with the assertion.
    for (const char* text : keys) EXPECT_FALSE(parse_public_key(text)) << text;
    const char* signatures[] = {"", "untrusted comment: x\n", "untrusted comment: x\nAAAA\ntrusted comment: t\nAAAA\n",
                                "trusted comment: t\n"};
    // Signature texts are refused too, including one that has all four lines present.
    for (const char* text : signatures) EXPECT_FALSE(parse_signature(text)) << text;
}

TEST(MinisignSignedVersion, ReadsTheVersionToken) {
    struct Case {
        const char* comment;
        const char* version;
    } cases[] = {
        {"version:1.2.0", "1.2.0"},
        {"timestamp:1700000000\tfile:q.tar.gz\tversion:2.0.0-rc.1", "2.0.0-rc.1"},
        {"timestamp:1700000000 file:q.tar.gz", ""},
        {"myversion:1.0.0", ""},
        {"version:", ""},
    };
    // Only a whole token beginning with version: counts, whether tokens are separated by spaces or
    // tabs; a missing token, a longer name such as myversion:, or an empty value all give an empty
    // result.
    for (const auto& c : cases) EXPECT_EQ(minisign::signed_version(c.comment), c.version) << c.comment;
}

}  // namespace
