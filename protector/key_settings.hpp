// The public values that must match the decrypting controller: the two RSA moduli and the CBC
// start value. Built in at configure time; the environment overrides them per run.
#pragma once

#include <array>
#include <string>

namespace protector {

inline constexpr const char kModulusV1Variable[] = "PROTECTOR_MODULUS_V1";
inline constexpr const char kModulusV2Variable[] = "PROTECTOR_MODULUS_V2";
inline constexpr const char kIvVariable[] = "PROTECTOR_IV";

struct KeySettings {
    std::string modulusV1;  // hexadecimal text of a 512-bit modulus
    std::string modulusV2;  // hexadecimal text of a 2048-bit modulus
    std::array<unsigned char, 8> iv{};
};

// True when `text` is exactly bits/4 hexadecimal digits (either case) with the top bit set.
bool isModulusText(const std::string& text, int bits);

// Parses 16 hexadecimal digits into `iv`; false for anything else.
bool parseIvText(const std::string& text, std::array<unsigned char, 8>& iv);

// The settings of this run, read and checked once. Null when a value is unusable; `problem`
// (if given) then receives one line that names the variable.
const KeySettings* keySettings(std::string* problem = nullptr);

}  // namespace protector
