// The encrypted cycle file: a 128-byte text header, the RSA-wrapped session key and the
// Blowfish body. The encoder fills a caller's buffer; it opens no file and prints nothing.
#pragma once

#include <cstdint>

#include "crypto.hpp"

namespace protector {

class Encoder {
public:
    virtual ~Encoder() = default;
    // Takes the input (the address of the caller's pointer, which stays valid and NUL-terminated
    // until encode returns) and returns the size of the encrypted file, 0 when there is no input.
    virtual uint32_t prepare(int version, unsigned char** data, uint32_t length) = 0;
    // Fills the caller's buffer of `capacity` bytes; false with the reason in lastError().
    virtual bool encode(unsigned char** output, uint32_t capacity) = 0;
    virtual int lastError() = 0;
};

// Status codes of lastError().
enum EncoderStatus : int32_t {
    kEncodeOk = 0,
    kEncodeBufferTooSmall = 1,
    kEncodeMissingArgument = 2,
    kEncodeCryptoInit = 3,
    kEncodeKeyWrap = 4,
    kEncodeKeySetup = 5,
    kEncodeBodyStep = 6,
    kEncodeBadVersion = 7,
};

inline constexpr uint32_t kHeaderLength = 128;

class CpfEncoder : public Encoder {
public:
    uint32_t prepare(int version, unsigned char** data, uint32_t length) override;
    bool encode(unsigned char** output, uint32_t capacity) override;
    int lastError() override;

    uint32_t computeOutputSize();
    bool encodeBody(unsigned char** output, uint32_t capacity);
    // The header: the input's ";VERSION" line from byte 0 and the CRYPTINF line at byte 80.
    bool buildHeader(FileCrypto& crypto, const unsigned char* text, uint32_t length, unsigned char* header,
                     uint32_t headerLength);

private:
    // The key step: a fresh session key, wrapped with the public key into `keyBlock` (its length
    // in `blockLength`), then set as the cipher's key.
    bool keyStep(FileCrypto& crypto, unsigned char* keyBlock, uint32_t& blockLength);
    // The body step: header, key block and the enciphered input written into `out`.
    bool bodyStep(FileCrypto& crypto, const unsigned char* header, const unsigned char* keyBlock, uint32_t blockLength,
                  unsigned char* out, uint32_t capacity);

    int32_t status = kEncodeOk;
    int32_t version = 2;
    unsigned char** data = nullptr;
    uint32_t dataLength = 0;
    uint32_t outputSize = 0;
};

// A new encoder, or null when memory runs out.
Encoder* makeEncoder();
// Destroys the encoder that `holder` holds, if any, and clears the holder.
void deleteEncoder(Encoder** holder);

}  // namespace protector
