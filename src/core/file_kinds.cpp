/*
 * Sorts a Unix st_mode value into a FileKind by its file-type bits alone, gives each kind a phrase
 * for messages, and words the message for a file above the read limit kMaxReadBytes.
 */
#include "camcore/file_kinds.hpp"

namespace camcore {

namespace {

// The file-type field of st_mode and its values (S_IFMT, S_IFREG, ...), spelled out so that the
// rule reads the same on every platform.
constexpr std::uint32_t kTypeBits = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kFolder = 0040000;
constexpr std::uint32_t kFifo = 0010000;
constexpr std::uint32_t kCharacterDevice = 0020000;
constexpr std::uint32_t kBlockDevice = 0060000;
constexpr std::uint32_t kSocket = 0140000;
constexpr std::uint32_t kSymbolicLink = 0120000;

}  // namespace

FileKind file_kind(std::uint32_t mode) {
    // Only the type field counts, so permission bits drop out: 0100644 masks to 0100000 and gives
    // Regular, while a type field matching no constant, such as zero, gives Other.
    switch (mode & kTypeBits) {
        case kRegular: return FileKind::Regular;
        case kFolder: return FileKind::Folder;
        case kFifo: return FileKind::Fifo;
        case kCharacterDevice: return FileKind::CharacterDevice;
        case kBlockDevice: return FileKind::BlockDevice;
        case kSocket: return FileKind::Socket;
        case kSymbolicLink: return FileKind::SymbolicLink;
        default: return FileKind::Other;
    }
}

std::string file_kind_text(FileKind kind) {
    switch (kind) {
        // A regular file needs no description, so an empty phrase marks it apart from every other
        // kind.
        case FileKind::Regular: return "";
        case FileKind::Folder: return "a folder";
        case FileKind::Fifo: return "a FIFO (named pipe)";
        case FileKind::CharacterDevice: return "a character device";
        case FileKind::BlockDevice: return "a block device";
        case FileKind::Socket: return "a socket";
        case FileKind::SymbolicLink: return "a symbolic link";
        case FileKind::Other: break;
    }
    // Reached for Other and for any value outside the enum's named cases.
    return "a special file";
}

std::string too_large_file_text(const std::string& shown, std::uint64_t size) {
    return shown + " holds " + std::to_string(size) + " bytes, too large to read (at most " +
           std::to_string(kMaxReadBytes) + ")";
}

}  // namespace camcore
