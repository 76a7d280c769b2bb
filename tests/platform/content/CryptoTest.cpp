#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Digest.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Files.h"
#include "TestContent.h"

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

TEST(ContentFiles, FileFailuresAreContentErrorsAndStoredFilesLeaveNoTempsBehind) {
    content_test::ScratchDir dir("content-files");
    const std::string catalog = dir.Path() + "/catalog.json";
    // A temp file of a writer that died: a pid no process has (above the kernel's pid limit).
    content_test::WriteText(catalog + ".tmp-99999999-0", "torn");
    WriteFileAtomic(catalog, "{}");
    EXPECT_EQ(ReadWholeFile(catalog), "{}");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"catalog.json"});

    EXPECT_EQ(ReadFileIfExists(dir.Path() + "/missing"), std::nullopt);
    EXPECT_THROW(ReadWholeFile(dir.Path() + "/missing"), ContentError);
    EXPECT_THROW(ReadFileIfExists(dir.Path()), ContentError);
    EXPECT_THROW(Sha256::OfFile(dir.Path() + "/missing"), ContentError);
    EXPECT_THROW(WriteFileAtomic(dir.Path() + "/no/folder", "x"), ContentError);
}
