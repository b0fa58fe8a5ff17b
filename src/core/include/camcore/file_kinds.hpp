// What a name the caller gives a reader stands for. Only a regular file is read: a FIFO or a
// character device never ends (or waits for a writer forever), and a folder or a socket holds no
// text at all.
#pragma once

#include <cstdint>
#include <string>

#include "camcore/dxf_sampling.hpp"

namespace camcore {

enum class FileKind { Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, SymbolicLink, Other };

// The kind the file-type bits of `mode` name: a stat's st_mode, numbered as POSIX numbers them,
// which is also how Python's os.stat reports them on every platform.
FileKind file_kind(std::uint32_t mode);

// The kind as a reader names what it will not read: "a FIFO (named pipe)", "a folder", ...;
// empty for a regular file.
std::string file_kind_text(FileKind kind);

// The most bytes a file given to a reader may hold: what the readers can turn into points is
// bounded by kMaxDrawingPoints, and 64 bytes a point is more than any of them needs (a polyline
// vertex written with full coordinates takes about 45, a line of a coordinate file less). A
// larger file (a disk image picked by mistake) could only exhaust memory: it is refused before
// a byte of it is read.
constexpr std::uint64_t kBytesPerPoint = 64;
constexpr std::uint64_t kMaxReadBytes = std::uint64_t{kMaxDrawingPoints} * kBytesPerPoint;

// Whether a file of `size` bytes is beyond kMaxReadBytes.
inline bool beyond_read_bytes(std::uint64_t size) { return size > kMaxReadBytes; }

// The refusal of such a file, `shown` being its name as the reader shows it (quoted):
// "'disk.img' holds 8589934592 bytes, too large to read (at most 1280000000)".
std::string too_large_file_text(const std::string& shown, std::uint64_t size);

}  // namespace camcore
