#include <gtest/gtest.h>

#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"

using namespace platform::content;

TEST(ContentCrypto, Sha256MatchesKnownDigests) {
    EXPECT_EQ(Sha256::OfBytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::OfBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 h;
    h.Update("a", 1);
    h.Update("bc", 2);
    EXPECT_EQ(h.FinishHex(), Sha256::OfBytes("abc"));
}

TEST(ContentCrypto, Base64RoundTripsAndRefusesNonCanonicalText) {
    for (std::string s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
    EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
    for (std::string bad : std::vector<std::string>{"Zm9", "Zm9vYg=", "Zm9v!===", "Zm9vYh=="}) EXPECT_THROW(Base64Decode(bad), FormatError) << bad;
}

TEST(ContentCrypto, SignaturesVerifyOnlyForTheSameBytesAndKey) {
    KeyPair a = GenerateSigningKey();
    KeyPair b = GenerateSigningKey();
    EXPECT_EQ(PublicKeyOf(a.privatePem), a.publicKey);
    std::string sig = SignBytes(a.privatePem, "catalog bytes");
    EXPECT_TRUE(VerifySignature(a.publicKey, "catalog bytes", sig));
    EXPECT_FALSE(VerifySignature(a.publicKey, "catalog bytez", sig));
    EXPECT_FALSE(VerifySignature(b.publicKey, "catalog bytes", sig));
    EXPECT_FALSE(VerifySignature(a.publicKey, "catalog bytes", "not base64"));
    EXPECT_FALSE(VerifySignature(a.publicKey, "catalog bytes", Base64Encode("short")));
    EXPECT_THROW(VerifySignature("c2hvcnQ=", "x", sig), FormatError);
    EXPECT_THROW(SignBytes("-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n", "x"), FormatError);
}
