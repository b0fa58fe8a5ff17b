/*
 * Reads the two RSA modulus texts and the CBC start value from environment variables, falling back
 * to the values built into the binary, and checks each one. load checks the first modulus, then
 * the second, then the start value, and stops at the first that fails, keeping a one-line message
 * that names that variable. keySettings runs load once, on its first call, and keeps the result in
 * a function-local static. Every later call returns the same pointer, or null with the same
 * message.
 */
#include "key_settings.hpp"

#include <cstdlib>
#include <optional>

#include "build_keys.hpp"

namespace protector {

namespace {

// Gives the digit's value, from 0 to 15, in either case, or -1 for any other character: 'B' and
// 'b' both give 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool allHex(const std::string& text) {
    for (char c : text)
        if (hexValue(c) < 0) return false;
    return true;
}

// A variable that is set always replaces the built-in value, even when its text then fails the
// checks: there is no fallback after a failed check.
std::string valueOf(const char* variable, const char* builtIn) {
    const char* env = std::getenv(variable);
    return env != nullptr ? std::string(env) : std::string(builtIn);
}

struct Loaded {
    std::optional<KeySettings> settings;
    std::string problem;
};

Loaded load() {
    Loaded out;
    KeySettings s;
    s.modulusV1 = valueOf(kModulusV1Variable, build::kModulusV1);
    s.modulusV2 = valueOf(kModulusV2Variable, build::kModulusV2);
    if (!isModulusText(s.modulusV1, 512)) {
        out.problem = std::string("Error: ") + kModulusV1Variable +
                      " is not a 512-bit modulus of 128 hexadecimal digits\n";
        return out;
    }
    if (!isModulusText(s.modulusV2, 2048)) {
        out.problem = std::string("Error: ") + kModulusV2Variable +
                      " is not a 2048-bit modulus of 512 hexadecimal digits\n";
        return out;
    }
    if (!parseIvText(valueOf(kIvVariable, build::kIv), s.iv)) {
        out.problem = std::string("Error: ") + kIvVariable + " is not 16 hexadecimal digits\n";
        return out;
    }
    out.settings = std::move(s);
    return out;
}

}  // namespace

// The text needs bits/4 digits, and a first digit of 8 or more so the top bit is set. For 512 bits
// that is 128 digits; a text starting with '7' is refused. The size check runs first, so text[0]
// is read only when the text is at least one digit long.
bool isModulusText(const std::string& text, int bits) {
    return bits > 0 && bits % 4 == 0 && text.size() == static_cast<size_t>(bits / 4) && allHex(text) &&
           hexValue(text[0]) >= 8;
}

// Each pair of digits makes one byte, high digit first: a text starting "0a" gives iv[0] = 10.
bool parseIvText(const std::string& text, std::array<unsigned char, 8>& iv) {
    if (text.size() != 16 || !allHex(text)) return false;
    for (size_t i = 0; i < 8; ++i)
        iv[i] = static_cast<unsigned char>(hexValue(text[2 * i]) * 16 + hexValue(text[2 * i + 1]));
    return true;
}

const KeySettings* keySettings(std::string* problem) {
    // One run uses one set of keys: read the environment once.
    static const Loaded loaded = load();
    // problem is written only on failure, and the returned pointer stays valid for the rest of the
    // run.
    if (!loaded.settings && problem != nullptr) *problem = loaded.problem;
    return loaded.settings ? &*loaded.settings : nullptr;
}

}  // namespace protector
