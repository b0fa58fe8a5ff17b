/*
 * Tests of CpfEncoder's two-step use. prepare takes a version and the address of the input pointer
 * and returns the output size. encode then writes through the address of the output pointer within
 * a capacity, and lastError tells why either call refused. The output is a 128-byte header, then a
 * key block of 128 bytes for version 1 or 256 for version 2, then the body rounded up to 8-byte
 * blocks. A refused encode must leave the buffer alone, even where the size wraps 32 bits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoder.hpp"

using protector::CpfEncoder;
using protector::Encoder;

namespace {

// Owns the input bytes plus a trailing NUL. ptr is the pointer whose address prepare takes, and
// size leaves the NUL out.
struct Input {
    std::vector<unsigned char> storage;
    unsigned char* ptr;
    explicit Input(std::vector<unsigned char> bytes) : storage(std::move(bytes)) {
        storage.push_back(0);  // the encoder reads the input as text
        ptr = storage.data();
    }
    uint32_t size() const { return static_cast<uint32_t>(storage.size() - 1); }
};

// Rounds up to whole 8-byte blocks: 1 gives 8, 8 stays 8, and 257 gives 264.
uint32_t round8(uint32_t n) { return (n + 7) / 8 * 8; }

}  // namespace

TEST(CpfEncoder, OutputSizeFollowsVersionAndLength) {
    struct Case {
        int version;
        uint32_t extra;  // header and key block
    };
    // Versions 0 and 3 are sized too, though encode later refuses them. For example, version 2 and
    // length 257 give 264 + 384 = 648.
    const Case cases[] = {{1, 256}, {2, 384}, {0, 384}, {3, 128}};
    for (uint32_t length : {1u, 7u, 8u, 255u, 256u, 257u, 1000u}) {
        for (const Case& c : cases) {
            Input in(std::vector<unsigned char>(length, 'x'));
            CpfEncoder enc;
            EXPECT_EQ(enc.prepare(c.version, &in.ptr, in.size()), round8(length) + c.extra)
                << "version " << c.version << " length " << length;
            EXPECT_EQ(enc.lastError(), protector::kEncodeOk);
        }
    }
}

TEST(CpfEncoder, RefusesMissingInputAndUnknownVersions) {
    unsigned char buffer[1024] = {};
    unsigned char* out = buffer;

    Input in(std::vector<unsigned char>(10, 'x'));
    CpfEncoder empty;
    // A zero length is refused even with data present. encode after the failed prepare keeps the
    // same error.
    EXPECT_EQ(empty.prepare(2, &in.ptr, 0), 0u);
    EXPECT_EQ(empty.lastError(), protector::kEncodeMissingArgument);
    EXPECT_FALSE(empty.encode(&out, sizeof buffer));
    EXPECT_EQ(empty.lastError(), protector::kEncodeMissingArgument);

    CpfEncoder noData;
    EXPECT_EQ(noData.prepare(2, nullptr, 10), 0u);
    EXPECT_EQ(noData.lastError(), protector::kEncodeMissingArgument);

    CpfEncoder noOutput;
    ASSERT_GT(noOutput.prepare(2, &in.ptr, in.size()), 0u);
    EXPECT_FALSE(noOutput.encode(nullptr, sizeof buffer));
    EXPECT_EQ(noOutput.lastError(), protector::kEncodeMissingArgument);
    EXPECT_FALSE(noOutput.encode(&out, 0));
    EXPECT_EQ(noOutput.lastError(), protector::kEncodeMissingArgument);

    // Unknown versions pass prepare, but encode then reports kEncodeBadVersion.
    for (int version : {0, 3}) {
        CpfEncoder enc;
        ASSERT_GT(enc.prepare(version, &in.ptr, in.size()), 0u);
        EXPECT_FALSE(enc.encode(&out, sizeof buffer));
        EXPECT_EQ(enc.lastError(), protector::kEncodeBadVersion);
    }
}

TEST(CpfEncoder, SmallBufferIsLeftUntouched) {
    Input in(std::vector<unsigned char>(100, 'x'));
    CpfEncoder enc;
    const uint32_t size = enc.prepare(2, &in.ptr, in.size());
    std::vector<unsigned char> buffer(size, 0xAB);
    unsigned char* out = buffer.data();
    // One byte short of the prepared size: refused with no byte written, as the untouched 0xAB
    // fill shows.
    EXPECT_FALSE(enc.encode(&out, size - 1));
    EXPECT_EQ(enc.lastError(), protector::kEncodeBufferTooSmall);
    EXPECT_EQ(buffer, std::vector<unsigned char>(size, 0xAB));
}

TEST(CpfEncoder, EncodesThroughTheCallersPointers) {
    // Two equal 8-byte blocks: alike after ECB (version 1), different after CBC (version 2).
    struct Case {
        int version;
        uint32_t blockLength;
        const char* info;
        bool equalBlocks;
    };
    const Case cases[] = {{1, 128, "CRYPTINF:01.01.03.02\n", true}, {2, 256, "CRYPTINF:02.02.03.02\n", false}};
    for (const Case& c : cases) {
        Input in(std::vector<unsigned char>(16, 'A'));
        // Built by the factory and freed by deleteEncoder, which also clears the caller's pointer.
        Encoder* enc = protector::makeEncoder();
        ASSERT_NE(enc, nullptr);
        const uint32_t size = enc->prepare(c.version, &in.ptr, in.size());
        // One spare byte beyond size shows that encode writes no further.
        std::vector<unsigned char> buffer(size + 1, 0);
        unsigned char* out = buffer.data();
        ASSERT_TRUE(enc->encode(&out, size)) << "status " << enc->lastError();
        EXPECT_EQ(enc->lastError(), protector::kEncodeOk);
        protector::deleteEncoder(&enc);
        EXPECT_EQ(enc, nullptr);

        // The header is 80 spaces, then the 22-byte info line, then spaces from 102 to 128.
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 80), std::string(80, ' '));
        EXPECT_EQ(std::memcmp(buffer.data() + 80, c.info, 22), 0);  // with its NUL
        EXPECT_EQ(std::string(buffer.begin() + 102, buffer.begin() + 128), std::string(26, ' '));
        if (c.version == 1) {
            // Filler behind the 64 RSA bytes: characters of the key alphabet.
            for (uint32_t i = 128 + 64; i < 256; ++i) {
                EXPECT_GE(buffer[i], 0x21);
                EXPECT_LE(buffer[i], 0x7A);
            }
        }
        // Sixteen 'A' bytes make two equal plaintext blocks, read where the body starts after the
        // header and the key block.
        const unsigned char* body = buffer.data() + 128 + c.blockLength;
        EXPECT_EQ(std::memcmp(body, body + 8, 8) == 0, c.equalBlocks) << "version " << c.version;
        EXPECT_EQ(buffer[size], 0);  // nothing past the output size
    }
}

TEST(CpfEncoder, SizesBeyondTheFormatNeverRunPastTheBuffer) {
    // Lengths whose output size wraps the 32-bit field: the encoder must stop at the capacity.
    struct Case {
        int version;
        uint32_t length;
        uint32_t capacity;
    };
    // For version 2, 0xFFFFFFF8 + 384 wraps to 376, exactly the capacity. For version 1,
    // 0xFFFFFF00 + 256 wraps to 0.
    const Case cases[] = {
        {2, 0xFFFFFFF8u, 376},   // header and key block do not fit
        {1, 0xFFFFFF00u, 1000},  // size wraps to 0; body steps would overrun
    };
    std::vector<unsigned char> source(4096, 'y');
    // The source holds only 4096 bytes ending in a NUL, far fewer than the lengths claimed.
    source.back() = 0;
    for (const Case& c : cases) {
        unsigned char* in = source.data();
        CpfEncoder enc;
        enc.prepare(c.version, &in, c.length);
        const size_t guard = 64;
        // A 64-byte guard of 0xCD past the capacity must stay unchanged.
        std::vector<unsigned char> buffer(c.capacity + guard, 0xCD);
        unsigned char* out = buffer.data();
        EXPECT_FALSE(enc.encode(&out, c.capacity));
        EXPECT_EQ(enc.lastError(), protector::kEncodeBodyStep);
        for (size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCD) << "overrun at " << i;
    }
}
