/*
 * Tests of FileCrypto's key text, block and padded encryption, random key text, RSA public key
 * loading and digests. They check the cipher against its own output rather than against fixed
 * ciphertext. Most tests compare two encryptions of one block under different keys or call orders,
 * so they hold whatever the key bytes are. Each test builds a fresh object. The chain test relies
 * on one object's chain carrying over between calls until setKeyText or resetIv restarts it. Probe
 * subclasses FileCrypto only to read the protected rsaKey and iv.
 */
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "crypto.hpp"
#include "key_settings.hpp"

using protector::FileCrypto;

namespace {

// Opens the protected state for inspection.
struct Probe : FileCrypto {
    // Returns the key that initCrypto or generateAndDump stored. It stays null until then, as the
    // developer test checks after the refused key sizes.
    RSA* key() const { return rsaKey; }
    // The first 8 bytes of the protected iv, the length compared against the settings' iv.
    std::vector<unsigned char> ivBytes() const { return {iv, iv + 8}; }
};

std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The output buffer is the same size as the input, and every caller passes whole 8-byte blocks (8
// or 16 bytes).
std::vector<unsigned char> encrypt(FileCrypto& c, const std::vector<unsigned char>& in) {
    std::vector<unsigned char> out(in.size());
    c.encryptBlocks(in.data(), out.data(), static_cast<uint32_t>(in.size()));
    return out;
}

std::string hexOf(const BIGNUM* n) {
    char* hex = BN_bn2hex(n);
    std::string s(hex);
    OPENSSL_free(hex);
    return s;
}

// BN_bn2hex writes upper-case digits, so the expected modulus is raised to match however the
// settings spell it.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// A fresh object starts at key and cipher version 2. Starting from version 1, setKeyText picks the
// version from the length: 7 bytes keeps 1, and 8 bytes moves it to 2. A zero length, null text or
// an unset version 0 fails and leaves the version as it was.
TEST(FileCrypto, SetKeyTextLengthDecidesTheCipherVersion) {
    struct Case {
        int startVersion;
        const char* text;
        int length;
        bool result;
        int versionAfter;
    };
    const std::string long129(129, 'k');
    const Case cases[] = {
        {1, "abcdefg", 7, true, 1},          {1, "abcdefgh", 8, true, 2},
        {1, long129.c_str(), 129, false, 2},  // switched to 2, yet refused
        {1, "abcdefg", 0, false, 1},         {1, nullptr, 7, false, 1},
        {0, "abcdefg", 7, false, 0},  // no key while the cipher version is unset
    };
    for (const Case& c : cases) {
        FileCrypto crypto;
        EXPECT_EQ(crypto.getKeyVersion(), 2);
        EXPECT_EQ(crypto.getCipherVersion(), 2);
        crypto.setCipherVersion(c.startVersion);
        EXPECT_EQ(crypto.setKeyText(reinterpret_cast<const unsigned char*>(c.text), c.length), c.result)
            << "length " << c.length;
        EXPECT_EQ(crypto.getCipherVersion(), c.versionAfter) << "length " << c.length;
    }
}

TEST(FileCrypto, KeyIsTheTextUpToItsFirstNulAndAtMost72Bytes) {
    const std::vector<unsigned char> block = bytes("8 bytes!");
    auto cipherWith = [&](const std::vector<unsigned char>& key, int version) {
        FileCrypto c;
        c.setCipherVersion(version);
        EXPECT_TRUE(c.setKeyText(key.data(), static_cast<int>(key.size())));
        return encrypt(c, block);
    };
    // A NUL inside the text ends the key, while the length still counts.
    const std::vector<unsigned char> withNul = {'a', 'b', 'c', 0, 'x', 'y', 'z'};
    EXPECT_EQ(cipherWith(withNul, 1), cipherWith(bytes("abc"), 1));
    // The control: without the NUL the trailing bytes do change the cipher, so the equality above
    // is no accident of a weak comparison.
    EXPECT_NE(cipherWith(bytes("abcdxyz"), 1), cipherWith(bytes("abc"), 1));

    // Blowfish takes 72 key bytes: keys differing behind them encrypt alike.
    std::vector<unsigned char> a(128, 'q'), b(128, 'q'), c(128, 'q');
    // Index 72 is the first byte past the 72 used and index 71 the last one used, so only c may
    // encrypt differently from a.
    b[72] = 'r';
    c[71] = 'r';
    EXPECT_EQ(cipherWith(a, 2), cipherWith(b, 2));
    EXPECT_NE(cipherWith(a, 2), cipherWith(c, 2));
}

TEST(FileCrypto, EncryptPaddedPadsTheShortStepWithLineFeeds) {
    FileCrypto crypto;
    crypto.setCipherVersion(1);
    ASSERT_TRUE(crypto.setKeyText(bytes("Pk7mQz2").data(), 7));

    // Filled with 0xEE so that any write past the 8 padded bytes shows in out[8].
    std::vector<unsigned char> out(16, 0xEE);
    EXPECT_EQ(crypto.encryptPadded(bytes("abc").data(), out.data(), 3), 8u);
    const std::vector<unsigned char> padded = {'a', 'b', 'c', '\n', '\n', '\n', '\n', '\n'};
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 8), encrypt(crypto, padded));
    EXPECT_EQ(out[8], 0xEE);

    std::vector<unsigned char> big(4096, 'z'), bigOut(4096 + 8, 0xEE);
    // A short step is padded in a staging area. 2047 bytes round up to 2048 and fit, while 2049
    // would need 2056, so the call returns 0 and writes nothing, as bigOut[0] shows.
    EXPECT_EQ(crypto.encryptPadded(big.data(), bigOut.data(), 2049), 0u);  // over the staging size
    EXPECT_EQ(bigOut[0], 0xEE);
    EXPECT_EQ(crypto.encryptPadded(big.data(), bigOut.data(), 4096), 4096u);  // whole blocks: no bound
    EXPECT_EQ(crypto.encryptPadded(big.data(), bigOut.data(), 2047), 2048u);
    // Zero bytes give zero output, not a block of padding.
    EXPECT_EQ(crypto.encryptPadded(big.data(), bigOut.data(), 0), 0u);
}

TEST(FileCrypto, CbcChainRunsAcrossCallsUntilReset) {
    const std::vector<unsigned char> two = bytes("block-one block-2");
    const std::vector<unsigned char> first(two.begin(), two.begin() + 8), second(two.begin() + 8, two.begin() + 16);
    const std::vector<unsigned char> sixteen(two.begin(), two.begin() + 16);
    const std::vector<unsigned char> key = bytes("a session key of some length");

    FileCrypto crypto;
    ASSERT_TRUE(crypto.setKeyText(key.data(), static_cast<int>(key.size())));
    // No setCipherVersion here: the default version 2 chains blocks, so the 16 bytes encrypted in
    // one call are the reference for the two halves below.
    const std::vector<unsigned char> whole = encrypt(crypto, sixteen);

    ASSERT_TRUE(crypto.setKeyText(key.data(), static_cast<int>(key.size())));  // restarts the chain
    std::vector<unsigned char> pieces = encrypt(crypto, first);
    const std::vector<unsigned char> tail = encrypt(crypto, second);
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    EXPECT_EQ(pieces, whole);

    // resetIv restarts the chain without a new key, so the first block again encrypts as it did at
    // the start of the whole run.
    crypto.resetIv();
    EXPECT_EQ(encrypt(crypto, first), std::vector<unsigned char>(whole.begin(), whole.begin() + 8));

    // ECB encrypts equal blocks alike; CBC does not.
    const std::vector<unsigned char> same = bytes("SAMEBLOKSAMEBLOK");
    // The chain continues from the block just encrypted; the check needs only that the two equal
    // halves come out different.
    const std::vector<unsigned char> cbc = encrypt(crypto, same);
    EXPECT_FALSE(std::equal(cbc.begin(), cbc.begin() + 8, cbc.begin() + 8));
    // Switching to version 1 takes effect without a new setKeyText.
    crypto.setCipherVersion(1);
    const std::vector<unsigned char> ecb = encrypt(crypto, same);
    EXPECT_TRUE(std::equal(ecb.begin(), ecb.begin() + 8, ecb.begin() + 8));
}

TEST(FileCrypto, RandomTextUsesTheWholeAlphabetWithoutRepeats) {
    std::set<unsigned char> alphabet;
    for (int c = 0x21; c <= 0x7A; ++c) alphabet.insert(static_cast<unsigned char>(c));
    for (unsigned char c : {'"', ',', '&', '<', '`', ';', '#', '\\', '\''}) alphabet.erase(c);
    // 0x21 to 0x7A is 90 characters; removing the 9 listed leaves 81.
    ASSERT_EQ(alphabet.size(), 81u);

    FileCrypto crypto;
    const uint32_t count = 20000;
    // One byte beyond count, filled with 0xFF, to see the NUL that randomText writes at
    // text[count].
    std::vector<unsigned char> text(count + 1, 0xFF);
    ASSERT_EQ(crypto.randomText(text.data(), count), 1);
    EXPECT_EQ(text[count], 0);
    // The test expects 20000 draws to cover all 81 characters, and no character may repeat its
    // neighbour.
    std::set<unsigned char> seen(text.begin(), text.end() - 1);
    EXPECT_EQ(seen, alphabet);
    for (uint32_t i = 1; i < count; ++i) ASSERT_NE(text[i], text[i - 1]) << "at " << i;

    // A zero count still writes the terminating NUL and nothing past it, while a null buffer
    // returns 0.
    unsigned char one[2] = {0xFF, 0xFF};
    EXPECT_EQ(crypto.randomText(one, 0), 1);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 0xFF);
    EXPECT_EQ(crypto.randomText(nullptr, 5), 0);
}

TEST(FileCrypto, LoadPublicKeyTakesTheModulusOfTheKeyVersion) {
    const protector::KeySettings* settings = protector::keySettings();
    ASSERT_NE(settings, nullptr);
    struct Case {
        int keyVersion;
        const std::string& modulus;
        int cipherVersion;
        int rsaBytes;
    };
    // Key version 1 gives cipher version 1 and 64 bytes of RSA output. Key version 2 gives cipher
    // version 2 and 256 bytes.
    const Case cases[] = {{1, settings->modulusV1, 1, 64}, {2, settings->modulusV2, 2, 256}};
    for (const Case& c : cases) {
        Probe crypto;
        crypto.setKeyVersion(c.keyVersion);
        // initCrypto loads the modulus and exponent, sets the cipher version and copies the
        // settings' iv, each checked below.
        ASSERT_EQ(crypto.initCrypto(), 1);
        const BIGNUM *n = nullptr, *e = nullptr;
        RSA_get0_key(crypto.key(), &n, &e, nullptr);
        EXPECT_EQ(hexOf(n), upper(c.modulus));
        EXPECT_EQ(BN_get_word(e), 65537u);
        EXPECT_EQ(crypto.getCipherVersion(), c.cipherVersion);
        EXPECT_EQ(crypto.ivBytes(), std::vector<unsigned char>(settings->iv.begin(), settings->iv.end()));

        std::vector<unsigned char> wrapped(256);
        EXPECT_EQ(crypto.rsaEncrypt(bytes("Pk7mQz2").data(), wrapped.data(), 7), c.rsaBytes);
        // Null text or a zero length returns -8.
        EXPECT_EQ(crypto.rsaEncrypt(nullptr, wrapped.data(), 7), -8);
        EXPECT_EQ(crypto.rsaEncrypt(bytes("x").data(), wrapped.data(), 0), -8);
    }
}

TEST(FileCrypto, UnknownKeyVersionLeavesTheKeyEmpty) {
    Probe crypto;
    crypto.setKeyVersion(3);
    RSA* key = RSA_new();
    // Version 3 has no modulus: the call returns -1 and the passed RSA gets none. A null RSA
    // returns -3, and so does initCrypto.
    EXPECT_EQ(crypto.loadPublicKey(key), -1);
    const BIGNUM* n = nullptr;
    RSA_get0_key(key, &n, nullptr, nullptr);
    EXPECT_EQ(n, nullptr);
    RSA_free(key);
    EXPECT_EQ(crypto.loadPublicKey(nullptr), -3);
    EXPECT_EQ(crypto.initCrypto(), -3);
    std::vector<unsigned char> wrapped(256);
    EXPECT_EQ(crypto.rsaEncrypt(bytes("abc").data(), wrapped.data(), 3), -1);  // key never loaded
}

TEST(FileCrypto, DeveloperOperations) {
    FileCrypto crypto;
    const std::vector<unsigned char> abc = bytes("abc");
    unsigned char digest[32];
    // digest is sized for SHA-256 and reused for SHA-1. Only four bytes of each are compared: the
    // head of the SHA-1 and the tail of the SHA-256.
    crypto.sha1Digest(abc.data(), abc.size(), digest);
    EXPECT_EQ(std::vector<unsigned char>(digest, digest + 4), (std::vector<unsigned char>{0xa9, 0x99, 0x3e, 0x36}));
    crypto.sha256Digest(abc.data(), abc.size(), digest);
    EXPECT_EQ(std::vector<unsigned char>(digest + 28, digest + 32),
              (std::vector<unsigned char>{0xf2, 0x00, 0x15, 0xad}));

    double numbers[3] = {0, 0, -1};
    // encodeDoubles stops at the end of the two-letter text. It returns 2 and writes each
    // character's code (65, 90), so the third number keeps its -1.
    EXPECT_EQ(crypto.encodeDoubles("AZ", numbers, 3), 2u);
    EXPECT_EQ(numbers[0], 65.0);
    EXPECT_EQ(numbers[1], 90.0);
    EXPECT_EQ(numbers[2], -1.0);

    Probe probe;
    // Sizes of 100 and 5000 bits are refused with 0, and no key is kept.
    EXPECT_EQ(probe.generateKeyPair(100), 0);
    EXPECT_EQ(probe.generateKeyPair(5000), 0);
    EXPECT_EQ(probe.key(), nullptr);
    // generateAndDump prints to stdout, captured here to find the modulus line and the
    // kModulus[128] text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(probe.generateAndDump(512), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(probe.key(), nullptr);
    EXPECT_EQ(RSA_bits(probe.key()), 512);
    EXPECT_NE(printed.find("modulus: "), std::string::npos);
    EXPECT_NE(printed.find("kModulus[128]"), std::string::npos);
}
