// Text files of the binding units: files read through the host's `open`, and the one writer
// through which every file the system writes goes (whole or not at all).
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace camgrind::bind {

namespace py = pybind11;

// Refuses, before anything opens it, a name the caller gives a reader that is not a regular file:
// a FIFO, a character or block device, a socket, a folder (a FIFO would make the read wait for a
// writer forever, /dev/zero fill memory). Symbolic links are followed. A folder gives
// IsADirectoryError, every other kind OSError, with a text that names the file and what it is:
// "'cam.dxf' is a FIFO (named pipe), not a regular file". A name that cannot be examined (one
// that is missing, or no file name at all, such as a descriptor number) is left to the reader,
// which reports it as it does.
// A regular file larger than camcore::kMaxReadBytes is refused the same way (OSError), naming the
// file, its size and the bound.
void require_regular_file(py::handle path);

// The bytes of the regular file `path` names (a text or a path object), read through one
// descriptor: the name is examined first as require_regular_file does, then opened without
// waiting (a FIFO put under the name in between is neither waited for nor drained), and what was
// opened is examined again, by the descriptor, with the same refusals. No more is read than the
// file held when it was opened: a file that grows is read as it stood. Errors of the open are
// the runtime's own, naming the file as open() names it (FileNotFoundError, PermissionError, a
// ValueError for a NUL byte). An object that is no file name (a descriptor number) is read as
// open(path, "rb") reads it.
py::bytes read_file_bytes(py::handle path);

// Copies the regular file `source` to `target` as shutil.copy2 does (the content, then the
// permission bits, the times and the extended attributes), reading the source as
// read_file_bytes does: through one descriptor, refusing what is no regular file or too large.
void copy_regular_file(py::handle source, py::handle target);

// Refuses, with a ValueError naming `argument`, a file name (a text, bytes or a path object)
// that holds a NUL byte, which no file can have; other objects are left to the reader.
void require_name_without_nul(py::handle name, const char* argument);

// A text stream over `data`, as open(path, "r", encoding=encoding) gives one over the file that
// holds it: decoded strictly, line ends turned into "\n" (universal newlines); nullptr: the
// platform's default text encoding.
py::object text_stream(const py::bytes& data, const char* encoding);

// open(path, mode, encoding=encoding), write `text` in one piece, close: the file is closed
// whether or not the write succeeds (as a `with` block would).
void write_text_file(py::handle path, py::handle mode, py::handle text, py::handle encoding);

// open(path, "r", encoding=encoding).readlines() in universal-newline mode, of the bytes
// read_file_bytes reads.
py::list read_text_lines(py::handle path, const char* encoding = "utf-8");

// open(path, "r", encoding=encoding).read(): the whole text, line ends turned into "\n", of the
// bytes read_file_bytes reads.
py::str read_text(py::handle path, const char* encoding = "utf-8");

// ---------------------------------------------------------------- files the system writes
//
// Every file is written whole or not at all: to a temporary file in the target's directory,
// flushed and synced, then renamed over the target. On a failure (a full disk, a file-size
// limit, an error while the content is made, an interrupt) the temporary is removed and the
// target is left as it was. The target is resolved first: a symbolic link is followed and the
// file it points to is replaced, so the link stays; a dangling link gets its file made. A target
// that exists and is not a regular file (a device, a FIFO) is written in place, without a
// temporary, and a directory is refused as open() refuses it; so is a file the caller may not
// write (the rename would need only the directory's permission). The temporary's name is short (a
// fixed prefix and a random part), so any name the file system takes can be written. Errors
// about the temporary name the target, as the caller gave it.

// The temporary file's name: this prefix, the eight random characters of tempfile.mkstemp and
// this suffix. Beside the target's own, the one name a write puts into the target's directory.
constexpr const char* kTemporaryPrefix = ".~cg";
constexpr const char* kTemporarySuffix = ".tmp";
// Such a name with its random characters shown as X, as long as every temporary file's name.
std::string temporary_name_form();

// A replacement of one regular file through a temporary file beside it (see above), renamed over
// the target by commit(). A target that is a device or a FIFO is staged in a temporary file
// beside the name as given and written in place by commit(). Until it is committed the
// temporary file is removed when the object goes away.
class FileReplacement {
public:
    explicit FileReplacement(py::handle target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file's path, as host text (for steps that rework the file by name).
    const py::object& path() const { return tmp_; }
    // Starts the temporary file as a copy of the target's present content (for appending, or for
    // writing over its start).
    void copy_target();
    // Opens the temporary file as open(path, mode, encoding=encoding, errors=errors) would (an
    // "x" mode as "w": the target's absence is the commit's to check), hands it to `body`, then
    // flushes, syncs and closes it. Once only.
    void write(py::handle mode, py::handle encoding, py::handle errors, const std::function<void(py::object&)>& body);
    // write() of `pieces` (host texts) one after another in text mode with `encoding` (nullptr: the
    // platform's default text encoding, as `open` without one); line feeds go out as the
    // platform's line separator.
    void write_text(const std::vector<py::object>& pieces, const char* encoding);
    // Renames the temporary file over the target. An existing target keeps its permission bits, a
    // new one gets the usual ones for the process's umask. `exclusive`: the target must not exist
    // (FileExistsError, as an "x" mode gives), checked as the file is put in place. A device or a
    // FIFO gets the temporary file's bytes written into it, and the temporary file is removed.
    void commit(bool exclusive = false);

private:
    void write_in_place();

    py::object shown_, target_, tmp_, fd_;
    bool in_place_ = false;
    bool committed_ = false;
};

// Writes the file `target` as open(target, mode, encoding=encoding, errors=errors), body(file)
// and close would, but whole or not at all (see above): "w" gives the new content, "a" the old
// one followed by the new, "r+" the new over the start of the old, "x" refuses an existing file;
// the mode, the encoding and the errors are the runtime's own to accept or refuse. `body` must
// only write.
void write_file(py::handle target, py::handle mode, py::handle encoding, py::handle errors,
                const std::function<void(py::object&)>& body);

// Writes `text` as the whole content of `path` through write_file, in text mode with `encoding`
// (nullptr: the platform's default text encoding); line feeds go out as the platform's line
// separator.
void replace_file_text(py::handle path, py::handle text, const char* encoding = "utf-8");

// Copies every source over its target as one step, for files the system replaces together (a
// stored part loaded over the host's configuration files). Each source is first copied with
// `copy(source, temporary)` (shutil.copy2, say: content, permission bits and times) to a
// temporary file in its target's directory; only when all are staged is each renamed over its
// target. A target that is a symbolic link is replaced at the file it points to, so the link
// stays. A failure while staging (a source that is a directory, a target's directory gone, a
// full disk, a target that is a directory) removes the temporaries and changes no target; the
// error goes on.
void replace_files(const std::vector<std::pair<py::object, py::object>>& copies, py::handle copy);

}  // namespace camgrind::bind
