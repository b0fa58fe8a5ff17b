// Command-line front end of protector: options, file lists, output names and the fixed messages.
#pragma once

#include <string>

namespace protector {

// Message indexes; each is also the exit status of the run it ends, except kMsgFileNotFound,
// which must not look like success.
enum Message : int {
    kMsgFileNotFound = 0,
    kMsgCantRead = 1,
    kMsgWriteFailed = 2,
    kMsgKeyEncodeFailed = 3,
    kMsgBlowfishKey = 4,
    kMsgNoOutputName = 5,
    kMsgCreateFailed = 6,
    kMsgEncodingFailed = 7,
    kMsgCryptoInit = 8,
    kMsgNoFiles = 9,
    kMsgUnknownOption = 10,
    kMsgParameterCount = 11,
};
inline constexpr int kFileNotFoundStatus = 12;

// Runs the whole command line; returns the exit status unless a fatal message ends the process.
int runProtector(int argc, char** argv);

// Encrypts one file; 0 when done, -1 for an empty input (no output). Any other failure ends
// the process through fatalError.
int encryptFile(int version, const char* path, const char* outputName);

// The output name for `path`: up to the first dot of its file name, then ".CPF" when an
// upper-case letter follows that dot, else ".cpf". Returns 1, or -1 when the file name has no dot.
int makeOutputName(const char* path, std::string& name);

// Prints message `index` (with `argument` in place of its "%s" and the system's error text)
// to standard error and ends the process.
[[noreturn]] void fatalError(int index, const char* argument);

}  // namespace protector
