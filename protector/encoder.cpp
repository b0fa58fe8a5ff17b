/*
 * Produces an encrypted cycle file in a caller's buffer. prepare records the address of the
 * caller's input pointer and returns the output size, and encode, which needs a prepare first,
 * checks its arguments and runs encodeBody. encodeBody builds a fresh FileCrypto for the chosen
 * version. keyStep draws a session key, wraps it with the RSA public key and keys Blowfish with
 * it. buildHeader writes the text header, and bodyStep lays out the header, the key block and the
 * enciphered input in that order. Each failure leaves its reason in status.
 */
#include "encoder.hpp"

#include <cstdio>
#include <cstring>
#include <new>

namespace protector {

namespace {

constexpr uint32_t kStep = 256;         // input bytes per body step
constexpr uint32_t kInfoOffset = 80;    // where the CRYPTINF line starts in the header
constexpr uint32_t kVersionOneKey = 7;  // session key lengths
constexpr uint32_t kVersionTwoKey = 128;
constexpr uint32_t kVersionOneBlock = 128;  // key block lengths
constexpr uint32_t kVersionTwoBlock = 256;

// Example: 13 gives 16, and 16 stays 16.
uint32_t roundUpTo8(uint32_t n) { return (n + 7u) & ~7u; }

}  // namespace

uint32_t CpfEncoder::prepare(int newVersion, unsigned char** newData, uint32_t length) {
    status = kEncodeOk;
    version = newVersion;
    // A failed call clears the earlier input, so a later encode reports a missing argument.
    if (length == 0 || newData == nullptr) {
        status = kEncodeMissingArgument;
        data = nullptr;
        dataLength = 0;
        return 0;
    }
    data = newData;
    dataLength = length;
    return computeOutputSize();
}

uint32_t CpfEncoder::computeOutputSize() {
    const uint32_t body = roundUpTo8(dataLength);
    // Example: 1003 input bytes in version 2 give 1008 + 128 + 256 = 1392 bytes. Version 0 is
    // sized as version 2, but encode refuses it.
    if (version == 1)
        outputSize = body + kHeaderLength + kVersionOneBlock;
    else if (version == 2 || version == 0)
        outputSize = body + kHeaderLength + kVersionTwoBlock;
    else
        outputSize = body + kHeaderLength;  // encode refuses these versions
    return outputSize;
}

bool CpfEncoder::encode(unsigned char** output, uint32_t capacity) {
    status = kEncodeOk;
    if (data == nullptr || *data == nullptr || output == nullptr || *output == nullptr || dataLength == 0 ||
        capacity == 0) {
        status = kEncodeMissingArgument;
        return false;
    }
    if (version != 1 && version != 2) {
        status = kEncodeBadVersion;
        return false;
    }
    return encodeBody(output, capacity);
}

int CpfEncoder::lastError() { return status; }

bool CpfEncoder::encodeBody(unsigned char** output, uint32_t capacity) {
    // outputSize comes from the last prepare, so a buffer sized by its return value passes.
    if (outputSize > capacity) {
        status = kEncodeBufferTooSmall;
        return false;
    }
    if (version != 1 && version != 2) {
        status = kEncodeBadVersion;
        return false;
    }
    // A new crypto object per call: every encode draws its own session key and starts the chain
    // afresh.
    FileCrypto crypto;
    // The key version must be set before initCrypto, whose loadPublicKey picks the modulus by it.
    crypto.setKeyVersion(version);
    crypto.setCipherVersion(version);
    if (crypto.initCrypto() <= 0) {
        status = kEncodeCryptoInit;
        return false;
    }
    crypto.resetIv();

    unsigned char keyBlock[kVersionTwoBlock] = {};
    uint32_t blockLength = 0;
    if (!keyStep(crypto, keyBlock, blockLength)) return false;
    unsigned char header[kHeaderLength];
    // The header is built after keyStep, so the CRYPTINF line shows the versions left in force by
    // the key setup.
    if (!buildHeader(crypto, *data, dataLength, header, kHeaderLength)) {
        status = kEncodeKeySetup;
        return false;
    }
    return bodyStep(crypto, header, keyBlock, blockLength, *output, capacity);
}

bool CpfEncoder::keyStep(FileCrypto& crypto, unsigned char* keyBlock, uint32_t& blockLength) {
    unsigned char sessionKey[kVersionTwoKey + 1] = {};
    uint32_t keyLength = 0;
    switch (crypto.getCipherVersion()) {
        case 1: {
            keyLength = kVersionOneKey;
            blockLength = kVersionOneBlock;
            if (crypto.randomText(sessionKey, keyLength) != 1) {
                status = kEncodeKeyWrap;
                return false;
            }
            const int r = crypto.rsaEncrypt(sessionKey, keyBlock, static_cast<int>(keyLength));
            // r is the modulus length in bytes; the version 1 block keeps 128 bytes, so a modulus
            // above 1024 bits is refused.
            if (r < 1 || r > static_cast<int>(blockLength)) {
                status = kEncodeKeyWrap;
                return false;
            }
            // The rest of the block is filler characters drawn after the RSA step.
            unsigned char filler[kVersionOneBlock + 1];
            if (crypto.randomText(filler, kVersionOneBlock) != 1) {
                status = kEncodeKeyWrap;
                return false;
            }
            // Example: r = 128 copies nothing, while r = 96 fills bytes 96..127 from the same
            // positions of filler.
            std::memcpy(keyBlock + r, filler + r, blockLength - static_cast<uint32_t>(r));
            break;
        }
        case 2: {
            keyLength = kVersionTwoKey;
            blockLength = kVersionTwoBlock;
            if (crypto.randomText(sessionKey, keyLength) != 1 ||
                crypto.rsaEncrypt(sessionKey, keyBlock, static_cast<int>(keyLength)) != static_cast<int>(blockLength)) {
                status = kEncodeKeyWrap;
                return false;
            }
            break;
        }
        default: status = kEncodeKeyWrap; return false;
    }
    // The random characters hold no NUL, so all 7 or 128 bytes key Blowfish. A length of 128 keeps
    // cipher version 2, and a length of 7 keeps version 1.
    if (!crypto.setKeyText(sessionKey, static_cast<int>(keyLength))) {
        status = kEncodeKeySetup;
        return false;
    }
    return true;
}

bool CpfEncoder::bodyStep(FileCrypto& crypto, const unsigned char* header, const unsigned char* keyBlock,
                          uint32_t blockLength, unsigned char* out, uint32_t capacity) {
    // Offsets are 64-bit and every write is bounded by the capacity, so a length whose output
    // size does not fit the format's 32 bits fails instead of running past the buffer.
    const unsigned char* in = *data;
    // Layout: header at 0, key block from 128, body from 128 + blockLength, which is 256 or 384.
    uint64_t offset = kHeaderLength + blockLength;
    if (offset > capacity) {
        status = kEncodeBodyStep;
        return false;
    }
    std::memcpy(out, header, kHeaderLength);
    std::memcpy(out + kHeaderLength, keyBlock, blockLength);

    const uint32_t fullSteps = dataLength / kStep;
    // Each full step is a multiple of 8 and goes through unpadded. In cipher version 2, iv carries
    // the chain from step to step, making the body one CBC stream.
    for (uint32_t t = 0; t < fullSteps; ++t) {
        if (offset + kStep > capacity ||
            crypto.encryptPadded(in + static_cast<uint64_t>(kStep) * t, out + offset, kStep) != kStep) {
            status = kEncodeBodyStep;
            return false;
        }
        offset += kStep;
    }
    // Example: 1003 bytes give 3 full steps and a rest of 235, padded to 240; 128 + 256 + 768 +
    // 240 = 1392 matches computeOutputSize.
    const uint32_t rest = dataLength % kStep;
    if (rest != 0) {
        if (offset + roundUpTo8(rest) > capacity) {
            status = kEncodeBodyStep;
            return false;
        }
        const uint32_t written = crypto.encryptPadded(in + static_cast<uint64_t>(kStep) * fullSteps, out + offset,
                                                      rest);
        if (written == 0 || offset + written > capacity) {
            status = kEncodeBodyStep;
            return false;
        }
    }
    return true;
}

bool CpfEncoder::buildHeader(FileCrypto& crypto, const unsigned char* text, uint32_t, unsigned char* header,
                             uint32_t headerLength) {
    if (header == nullptr || headerLength < kHeaderLength) return false;
    std::memset(header, ' ', headerLength);
    header[headerLength - 1] = 0;
    // A 128-byte header ends in a space, not in the NUL.
    std::memset(header, ' ', kHeaderLength);

    // The input is searched as text: a ";VERSION" behind a NUL byte is not found.
    const char* found = text != nullptr ? std::strstr(reinterpret_cast<const char*>(text), ";VERSION") : nullptr;
    if (found != nullptr) {
        // The version line, from ";VERSION" up to its newline, is copied from header byte 0, at
        // most 126 bytes. From byte 80 on, the CRYPTINF line written below overwrites it.
        const uint32_t limit = headerLength - 2;
        for (uint32_t i = 0; i < limit && found[i] != '\n' && found[i] != '\0'; ++i)
            header[i] = static_cast<unsigned char>(found[i]);
    }

    char info[32];
    const int n = std::snprintf(info, sizeof info, "CRYPTINF:%02d.%02d.03.02\n", crypto.getKeyVersion(),
                                crypto.getCipherVersion());
    if (n < 0 || static_cast<uint32_t>(n) + 1 > headerLength - kInfoOffset) return false;
    std::memcpy(header + kInfoOffset, info, static_cast<size_t>(n) + 1);  // with its NUL
    return true;
}

// With std::nothrow, a failed allocation yields null instead of throwing.
Encoder* makeEncoder() { return new (std::nothrow) CpfEncoder(); }

void deleteEncoder(Encoder** holder) {
    if (holder == nullptr) return;
    // Deleting null does nothing; clearing the holder leaves the caller no pointer to the
    // destroyed encoder.
    delete *holder;
    *holder = nullptr;
}

}  // namespace protector
