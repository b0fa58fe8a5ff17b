#include <openssl/crypto.h>

#include "front.hpp"

int main(int argc, char** argv) {
    // The tool needs only the built-in primitives: skip the system configuration, so that no
    // engine or provider module is loaded behind our back.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    return protector::runProtector(argc, argv);
}
