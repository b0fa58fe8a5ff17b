// What a name the caller gives a reader stands for. Only a regular file is read: a FIFO or a
// character device never ends (or waits for a writer forever), and a folder or a socket holds no
// text at all.
#pragma once

#include <cstdint>
#include <string>

namespace camcore {

enum class FileKind { Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, SymbolicLink, Other };

// The kind the file-type bits of `mode` name: a stat's st_mode, numbered as POSIX numbers them,
// which is also how Python's os.stat reports them on every platform.
FileKind file_kind(std::uint32_t mode);

// The kind as a reader names what it will not read: "a FIFO (named pipe)", "a folder", ...;
// empty for a regular file.
std::string file_kind_text(FileKind kind);

}  // namespace camcore
