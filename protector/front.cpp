#include "front.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "encoder.hpp"
#include "key_settings.hpp"

namespace protector {

namespace {

const char* const kMessages[] = {
    "Error: File %s not found!\n",
    "Error: Can't read %s!\n",
    "Error: Writing in %s failed!\n",
    "Error: Encode of Blowfish key failed!\n",
    "Error: Blowfish, key error!\n",
    "Error: Can't generate filename for encrypted file %s!\n",
    "Error: Creating file %s for writing failed!\n",
    "Error: Encoding failed!\n",
    "Error: Initialising crypto failed\n",
    "Error, no files to encrypt.\n",
    "Error: Unknown Option\n",
    "Error: Numbers of parameters false",
};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

// "ü" as the single Latin-1 byte the controller's console expects.
constexpr char kEncryptNotice[] = "Fehler beim Verschl\xFCsseln\n";

// The format's sizes are 32-bit signed.
constexpr off_t kMaxInputSize = INT32_MAX;

void writeText(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

void printHelp() {
    std::string help =
        "Protector v1.03.02\n"
        "Encrypts cycle files for HALDORIAN\n\n"
        "Usage: protector [-h][-t][-f][-e1][-e2] [Files]\n"
        "-h     this Help\n"
        "-t     Print status while processing\n"
        "-f     filename for encrypted file\n"
        "-e1     Encode with encryption version v1.0\n"
        "-e2     Encode with encryption version v1.2 (default)\n"
        "Files  files to encrypt\n\n"
        "examples:\nprotector file1.spf file2.spf\t\t-> encrypts the files into file1.cpf and file2.cpf\n"
        "protector -f cycle1.cpf cycleX.spf\t-> encrypt cycleX.spf to cycle1.cpf\n"
        "\n";
    help += std::string(71, '=') + "\n";
    help +=
        "This product includes software developed by the OpenSSL Project\n"
        "for use in the OpenSSL Toolkit (http://www.openssl.org/)\n";
    writeText(stdout, help);
}

// `buffer` as n zero bytes; false when memory runs out.
bool allocate(std::vector<unsigned char>& buffer, size_t n) {
    try {
        buffer.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the output file
//
// An output is written whole or not at all: to a temporary file beside it, synced, then renamed
// over it, so a failed write (a full disk, the file-size limit) or a run stopped by SIGINT or
// SIGTERM leaves the previous file as it was and no temporary behind. A link is followed and the
// file it names is replaced; a device or a FIFO given as output is written in place.

constexpr size_t kBlock = 1 << 16;

// The signal that asked the run to stop while a temporary file existed, 0 while none did.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void noteStop(int signal) { g_stop = signal; }

// While a temporary file exists: SIGINT and SIGTERM only note themselves (the writer checks
// between blocks), and SIGXFSZ is ignored, so the file-size limit fails a write instead of
// ending the process with the temporary in place. Signals the run was started with ignored stay
// ignored.
class StopSignals {
public:
    StopSignals() {
        struct sigaction note{};
        note.sa_handler = noteStop;
        sigemptyset(&note.sa_mask);
        for (int i = 0; i < 2; ++i) {
            sigaction(kStop[i], nullptr, &old_[i]);
            if (old_[i].sa_handler != SIG_IGN) sigaction(kStop[i], &note, nullptr);
        }
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &oldXfsz_);
    }
    ~StopSignals() {
        for (int i = 0; i < 2; ++i) sigaction(kStop[i], &old_[i], nullptr);
        sigaction(SIGXFSZ, &oldXfsz_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int kStop[2] = {SIGINT, SIGTERM};
    struct sigaction old_[2]{};
    struct sigaction oldXfsz_{};
};

// Ends the run by the signal that asked it to stop, as the signal would have without the note.
[[noreturn]] void stopNow() {
    const int signal = g_stop;
    std::fflush(stdout);
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

// The file a name stands for: symbolic links followed (a relative one from its own directory),
// a dangling one to the file it would name.
std::string resolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<size_t>(n) >= text.size()) break;
        std::string target(text.data(), static_cast<size_t>(n));
        if (target.empty()) break;
        const size_t slash = path.find_last_of('/');
        if (target[0] != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
        path = target;
    }
    return path;
}

// Writes all of `bytes` in blocks, checking between them for a stop; false on a failed write
// (errno tells why).
bool writeBlocks(int fd, const unsigned char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (g_stop != 0) return true;
        const ssize_t n = ::write(fd, bytes + done, std::min(kBlock, size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void writeOutput(const std::string& name, const unsigned char* bytes, size_t size) {
    const std::string target = resolveLinks(name);
    struct stat st{};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        fatalError(kMsgCreateFailed, name.c_str());
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO: nothing can stand in for it.
        const int fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) fatalError(kMsgCreateFailed, name.c_str());
        const bool ok = writeBlocks(fd, bytes, size);
        const int err = errno;
        if (close(fd) != 0 || !ok) {
            if (ok) errno = err;
            fatalError(kMsgWriteFailed, name.c_str());
        }
        return;
    }
    // A file that may not be written is refused as opening it would be.
    if (exists && access(target.c_str(), W_OK) != 0) fatalError(kMsgCreateFailed, name.c_str());

    const size_t slash = target.find_last_of('/');
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                            ".~cgXXXXXX.tmp";
    g_stop = 0;
    const StopSignals signals;
    const int fd = mkstemps(temporary.data(), 4);
    if (fd < 0) fatalError(kMsgCreateFailed, name.c_str());
    // The permission bits the file would have got from opening it: its own, or the usual ones.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));

    bool ok = writeBlocks(fd, bytes, size) && (g_stop != 0 || fsync(fd) == 0);
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok || g_stop != 0) {
        unlink(temporary.c_str());
        if (g_stop != 0) stopNow();
        errno = err;
        fatalError(kMsgWriteFailed, name.c_str());
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        err = errno;
        unlink(temporary.c_str());
        errno = err;
        fatalError(kMsgWriteFailed, name.c_str());
    }
    // The rename lasts once the directory does; a directory that cannot be synced is no error.
    const int dir = open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    // A stop that came after the last block: the file is whole, the run ends now.
    if (g_stop != 0) stopNow();
}

}  // namespace

[[noreturn]] void fatalError(int index, const char* argument) {
    const int err = errno;
    if (index < 0 || index >= kMessageCount) index = kMsgEncodingFailed;
    std::string text = kMessages[index];
    if (argument != nullptr) {
        // The name is inserted as text, never read as a format.
        const size_t placeholder = text.find("%s");
        if (placeholder != std::string::npos) text.replace(placeholder, 2, argument);
        text += "\nErrorinfo: ";
        text += std::strerror(err);
        text += "\n";
    }
    std::fflush(stdout);
    writeText(stderr, text);
    std::exit(index == kMsgFileNotFound ? kFileNotFoundStatus : index);
}

int makeOutputName(const char* path, std::string& name) {
    const std::string full(path);
    // Only the file name's dot counts: a dotted directory must not move the output elsewhere.
    const size_t slash = full.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = full.find('.', nameStart);
    if (dot == std::string::npos) return -1;
    const char next = dot + 1 < full.size() ? full[dot + 1] : '\0';
    name = full.substr(0, dot) + (next >= 'A' && next <= 'Z' ? ".CPF" : ".cpf");
    return 1;
}

int encryptFile(int version, const char* path, const char* outputName) {
    // Non-blocking so that a FIFO cannot hold the open; reads of a regular file are unaffected.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fatalError(kMsgFileNotFound, path);
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        fatalError(kMsgCantRead, path);
    }
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxInputSize) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? EFBIG : EINVAL);
        fatalError(kMsgCantRead, path);
    }
    std::FILE* in = fdopen(fd, "rb");
    if (in == nullptr) {
        const int err = errno;
        close(fd);
        errno = err;
        fatalError(kMsgCantRead, path);
    }
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    if (size == 0) {
        std::fclose(in);
        return -1;
    }

    // One byte more than the file: the encoder searches the input as text.
    std::vector<unsigned char> input;
    if (!allocate(input, static_cast<size_t>(size) + 1)) {
        std::fclose(in);
        fatalError(kMsgCryptoInit, path);
    }
    const size_t got = std::fread(input.data(), 1, size, in);
    const int readErr = errno;
    std::fclose(in);
    if (got != size) {
        errno = readErr;
        fatalError(kMsgCantRead, path);
    }

    std::string problem;
    if (keySettings(&problem) == nullptr) {
        writeText(stderr, problem);
        fatalError(kMsgCryptoInit, nullptr);
    }

    const std::unique_ptr<Encoder> encoder(makeEncoder());
    if (encoder == nullptr) fatalError(kMsgCryptoInit, path);
    unsigned char* inputData = input.data();
    const uint32_t n = encoder->prepare(version, &inputData, size);
    if (n == 0) return 0;

    std::vector<unsigned char> output;
    if (!allocate(output, static_cast<size_t>(n) + 1)) fatalError(kMsgCryptoInit, path);
    unsigned char* outputData = output.data();
    if (!encoder->encode(&outputData, n)) fatalError(kMsgEncodingFailed, nullptr);
    std::string name;
    if (outputName != nullptr) {
        name = outputName;
    } else if (makeOutputName(path, name) < 0) {
        fatalError(kMsgNoOutputName, path);
    }
    writeOutput(name, output.data(), n);
    return 0;
}

int runProtector(int argc, char** argv) {
    if (argc < 2) fatalError(kMsgNoFiles, nullptr);
    int version = 2;
    std::string outputName;
    bool useOutputName = false;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-') {
            switch (arg[1]) {
                case 'e':
                    if (arg[2] == '1')
                        version = 1;
                    else if (arg[2] == '2')
                        version = 2;
                    break;
                case 'f':
                    if (argc - i - 1 < 2) fatalError(kMsgParameterCount, nullptr);
                    outputName = argv[++i];
                    useOutputName = true;
                    break;
                case 'h': printHelp(); return 0;
                case 't': break;
                default: fatalError(kMsgUnknownOption, nullptr);
            }
            continue;
        }

        // A file list: names separated by "," or ";". A trailing separator adds no piece; a
        // leading or doubled one gives an empty name.
        const std::string list(arg);
        size_t start = 0;
        bool first = true;
        while (true) {
            const size_t sep = list.find_first_of(",;", start);
            const std::string piece = list.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
            const bool named = first && useOutputName;
            const int r = encryptFile(version, piece.c_str(), named ? outputName.c_str() : nullptr);
            // The output name serves the first file behind "-f" only.
            useOutputName = false;
            first = false;
            if (r != 0) writeText(stdout, kEncryptNotice);
            if (sep == std::string::npos || sep + 1 == list.size()) break;
            start = sep + 1;
        }
    }
    return 0;
}

}  // namespace protector
