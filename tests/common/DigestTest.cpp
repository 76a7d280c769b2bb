#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "common/Digest.h"
#include "common/Error.h"

using namespace common;

namespace {

struct Vector {
    std::string in;
    std::string out;
};

TEST(Digest, Sha256MatchesFips180Vectors) {
    const std::vector<Vector> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256::OfBytes(c.in), c.out) << c.in;

    // One million 'a', fed in uneven pieces.
    Sha256 h;
    const std::string piece(999, 'a');
    std::size_t fed = 0;
    while (fed + piece.size() <= 1000000) {
        h.Update(piece);
        fed += piece.size();
    }
    h.Update(std::string(1000000 - fed, 'a'));
    EXPECT_EQ(h.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, Sha256OfAFileReadsItWholeOrUpToALimit) {
    testsupport::TempDir dir;
    const std::string path = dir / "data";
    std::ofstream(path, std::ios::binary) << std::string(3 << 20, 'x') << "abc";
    EXPECT_EQ(Sha256::OfFile(path), Sha256::OfBytes(std::string(3 << 20, 'x') + "abc"));

    Sha256 prefix;
    EXPECT_EQ(prefix.UpdateFromFile(path, 5), 5);
    EXPECT_EQ(prefix.FinishHex(), Sha256::OfBytes("xxxxx"));

    try {
        Sha256::OfFile(dir / "missing");
        FAIL() << "no error for a missing file";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "missing"), std::string::npos) << e.what();
    }
}

TEST(Digest, Md5MatchesRfc1321TestSuite) {
    const std::vector<Vector> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.in), c.out) << c.in;
}

TEST(Digest, Base64MatchesRfc4648Vectors) {
    const std::vector<Vector> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe\x10", 4), "AP/+EA=="},  // '+' and '/' of the standard alphabet
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.in), c.out);
        EXPECT_EQ(Base64Decode(c.out), c.in) << c.out;
    }
}

TEST(Digest, Base64RefusesAllButTheCanonicalPaddedForm) {
    // Unpadded, short padding, a foreign character, the URL alphabet, non-zero bits under the padding,
    // blanks, padding in the middle.
    for (std::string bad : {"Zm9", "Zm9vYg=", "Zm9v!===", "AP_-EA==", "Zm9vYh==", "Zm9v Yg==", "Zg==Zg=="})
        EXPECT_THROW(Base64Decode(bad), InvalidDataError) << bad;
}

TEST(Digest, HexRoundTripsAndRefusesMalformedText) {
    const std::string bytes("\x00\x01\x7f\x80\xab\xff", 6);
    EXPECT_EQ(HexEncode(bytes), "00017f80abff");
    EXPECT_EQ(HexDecode("00017f80abff"), bytes);
    EXPECT_EQ(HexDecode("00017F80ABFF"), bytes);
    EXPECT_EQ(HexDecode(""), "");
    for (std::string bad : {"0", "abc", "0g", " 0", "0x00"}) EXPECT_THROW(HexDecode(bad), InvalidDataError) << bad;
}

}  // namespace
