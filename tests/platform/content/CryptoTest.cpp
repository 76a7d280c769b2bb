#include <gtest/gtest.h>

#include "common/Digest.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"

using namespace platform::content;
using common::Base64Encode;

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
