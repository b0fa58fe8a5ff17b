// Crypto objects of protector: the Blowfish key schedule, the RSA public key, the CBC chaining
// value and the key and cipher versions. Members report failure by return codes; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openssl/blowfish.h>
#include <openssl/rsa.h>

namespace protector {

class CryptoBase {
public:
    CryptoBase();
    virtual ~CryptoBase();
    CryptoBase(const CryptoBase&) = delete;
    CryptoBase& operator=(const CryptoBase&) = delete;

    // 1 when ready; 0 when the random generator is not seeded; the codes of rebuildRsa.
    virtual int initCrypto();
    // Keys Blowfish with `length` bytes of `text`; a length above 7 selects cipher version 2.
    virtual bool setKeyText(const unsigned char* text, int length);
    virtual int getCipherVersion();
    virtual int getKeyVersion();
    virtual int setKeyVersion(int value);
    virtual int setCipherVersion(int value);
    virtual void resetIv();
    // `count` random characters of the key alphabet, no two equal in a row, then a NUL
    // (`buffer` holds count + 1 bytes). 0 for a null buffer or a failed random generator.
    virtual int randomText(unsigned char* buffer, uint32_t count);
    // 1, or -3 for a null key, -1 for an unknown key version, 0 when the modulus cannot be set.
    virtual int loadPublicKey(RSA* key);
    virtual int loadPrivateKey(RSA* key) = 0;
    virtual int activeCipherVersion();
    virtual int activeKeyVersion();
    // Developer aids for preparing key settings; the encoder never calls them.
    virtual void dumpKeyHex(RSA* key);
    virtual int generateKeyPair(int bits);

    // 1, or -11 (no RSA object), -3 (public key), -2 (private key), -10 (blinding).
    int rebuildRsa();
    void releaseRsa();

protected:
    BF_KEY blowfishKey;
    RSA* rsaKey;
    unsigned char iv[8];
    int32_t keyVersion;
    int32_t cipherVersion;
    unsigned char keyText[256];
};

class FileCrypto : public CryptoBase {
public:
    FileCrypto();
    ~FileCrypto() override;

    int loadPrivateKey(RSA* key) override;

    // Pads a step of `length` bytes with line feeds to a multiple of 8 and encrypts it into
    // `output`; returns the encrypted length, 0 for an empty step or a padded step over 2048 bytes.
    virtual uint32_t encryptPadded(const unsigned char* input, unsigned char* output, uint32_t length);
    // PKCS #1 v1.5 public encryption; the modulus length in bytes, -1 on failure, -8 for bad arguments.
    virtual int rsaEncrypt(const unsigned char* from, unsigned char* to, int length);
    virtual void sha1Digest(const unsigned char* data, size_t length, unsigned char* out);
    virtual void sha256Digest(const unsigned char* data, size_t length, unsigned char* out);
    virtual int generateAndDump(int bits);
    // Blowfish over whole 8-byte blocks: CBC chained through `iv` for cipher version 2, else ECB.
    virtual void encryptBlocks(const unsigned char* input, unsigned char* output, uint32_t length);
    virtual void dumpKeyDoubles();
    // Writes the byte values of `text` as numbers into `out` (at most `capacity`); returns the
    // length of `text`.
    virtual size_t encodeDoubles(const char* text, double* out, size_t capacity);
};

}  // namespace protector
