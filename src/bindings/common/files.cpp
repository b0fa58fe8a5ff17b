#include "files.hpp"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "camcore/file_kinds.hpp"
#include "host.hpp"

namespace camgrind::bind {

namespace {
// Runs `use(f)` on an open file object and closes it afterwards, also when `use` throws.
template <class F>
void with_file(py::object f, F&& use) {
    try {
        use(f);
    } catch (...) {
        f.attr("close")();
        throw;
    }
    f.attr("close")();
}

// Raises the refusal of a name that is no regular file: IsADirectoryError for a folder (as open()
// refuses it), OSError for every other kind.
[[noreturn]] void refuse_kind(const py::object& shown, camcore::FileKind kind) {
    py::str text = py::str("{} is {}, not a regular file").format(shown, camcore::file_kind_text(kind));
    PyObject* type = kind == camcore::FileKind::Folder ? PyExc_IsADirectoryError : PyExc_OSError;
    PyErr_SetObject(type, text.ptr());
    throw py::error_already_set();
}

// Refuses what a stat result `st` of the file `name` describes unless it is a regular file
// within camcore::kMaxReadBytes.
void require_readable(const py::object& os, const py::object& name, const py::object& st) {
    const camcore::FileKind kind = camcore::file_kind(st.attr("st_mode").cast<std::uint32_t>());
    if (kind == camcore::FileKind::Regular) {
        const auto size = st.attr("st_size").cast<std::uint64_t>();
        if (!camcore::beyond_read_bytes(size)) return;
        const std::string shown = py::repr(os.attr("fsdecode")(name));
        PyErr_SetString(PyExc_OSError, camcore::too_large_file_text(shown, size).c_str());
        throw py::error_already_set();
    }
    refuse_kind(py::repr(os.attr("fsdecode")(name)), kind);
}

// Reads up to `size` bytes from the descriptor `fd` into one new bytes object: fewer where the
// file ends sooner (it was cut short meanwhile), never more.
py::bytes read_up_to(const py::object& fd, std::uint64_t size) {
    const auto want = static_cast<Py_ssize_t>(size);
    py::object data = py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, want));
    if (!data) throw py::error_already_set();
    char* buffer = PyBytes_AS_STRING(data.ptr());
    py::object raw = py::module_::import("io").attr("FileIO")(fd, "rb", py::arg("closefd") = false);
    Py_ssize_t got = 0;
    while (got < want) {
        // A view of the part still to fill: the bytes object is no one else's yet.
        py::object view = py::reinterpret_steal<py::object>(
            PyMemoryView_FromMemory(buffer + got, want - got, PyBUF_WRITE));
        if (!view) throw py::error_already_set();
        py::object n = raw.attr("readinto")(view);
        const auto k = n.is_none() ? Py_ssize_t{0} : n.cast<Py_ssize_t>();
        if (k == 0) break;
        got += k;
    }
    if (got == want) return py::reinterpret_steal<py::bytes>(data.release());
    return py::reinterpret_steal<py::bytes>(PyBytes_FromStringAndSize(buffer, got));
}

// Whether `path` is a file name (a text, bytes or a path object) rather than, say, a descriptor
// number, which open() takes too.
bool is_file_name(py::handle path) {
    return PyUnicode_Check(path.ptr()) || PyBytes_Check(path.ptr()) || py::hasattr(path, "__fspath__");
}

// Opens the regular file `name` once, without waiting, and hands its descriptor and its size as
// opened to `use` (see read_file_bytes); closed afterwards, also when `use` throws.
void with_regular_file(const py::object& name, const std::function<void(const py::object&, std::uint64_t)>& use) {
    py::module_ os = py::module_::import("os");
    require_regular_file(name);
    int flags = os.attr("O_RDONLY").cast<int>();
    for (const char* extra : {"O_NONBLOCK", "O_BINARY", "O_CLOEXEC"})
        flags |= py::getattr(os, extra, py::int_(0)).cast<int>();
    py::object fd = os.attr("open")(name, flags);
    try {
        // What was opened, which need not be what the name stood for a moment before.
        py::object st = os.attr("fstat")(fd);
        require_readable(os, name, st);
        use(fd, st.attr("st_size").cast<std::uint64_t>());
    } catch (...) {
        py::error_scope keep;
        try {
            os.attr("close")(fd);
        } catch (py::error_already_set&) {
            // ignored: the error in flight is the one to report
        }
        throw;
    }
    os.attr("close")(fd);
}

}  // namespace

void require_regular_file(py::handle path) {
    py::module_ os = py::module_::import("os");
    py::object name, st;
    try {
        name = os.attr("fspath")(path);
        st = os.attr("stat")(name);
    } catch (py::error_already_set& e) {
        // Not a name (TypeError), or no file to examine (OSError, ValueError for a NUL byte):
        // the reader's own open says what is wrong, as it always has.
        if (e.matches(PyExc_TypeError) || e.matches(PyExc_OSError) || e.matches(PyExc_ValueError)) return;
        throw;
    }
    require_readable(os, name, st);
}

py::bytes read_file_bytes(py::handle path) {
    py::bytes data;
    if (!is_file_name(path)) {
        with_file(builtin("open")(path, "rb"), [&](py::object& f) { data = f.attr("read")(); });
        return data;
    }
    with_regular_file(py::module_::import("os").attr("fspath")(path),
                      [&](const py::object& fd, std::uint64_t size) { data = read_up_to(fd, size); });
    return data;
}

void copy_regular_file(py::handle source, py::handle target) {
    with_regular_file(py::module_::import("os").attr("fspath")(source), [&](const py::object& fd, std::uint64_t size) {
        py::bytes data = read_up_to(fd, size);
        with_file(builtin("open")(target, "wb"), [&](py::object& f) { f.attr("write")(data); });
        py::module_::import("shutil").attr("copystat")(fd, target);
    });
}

void require_name_without_nul(py::handle name, const char* argument) {
    py::object text;
    try {
        text = py::module_::import("os").attr("fspath")(name);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_TypeError)) return;  // no file name: the reader says what it is
        throw;
    }
    const bool nul = PyBytes_Check(text.ptr()) ? py_truth(text.attr("__contains__")(py::bytes("\0", 1)))
                                               : py_truth(text.attr("__contains__")(py::str("\0", 1)));
    if (!nul) return;
    throw py::value_error(std::string(argument) +
                          " holds a NUL byte, which no file name can: " + std::string(py::repr(name)));
}

py::object text_stream(const py::bytes& data, const char* encoding) {
    py::module_ io = py::module_::import("io");
    return io.attr("TextIOWrapper")(io.attr("BytesIO")(data), py::arg("encoding") = encoding);
}

void write_text_file(py::handle path, py::handle mode, py::handle text, py::handle encoding) {
    with_file(builtin("open")(path, mode, py::arg("encoding") = encoding),
              [&](py::object& f) { f.attr("write")(text); });
}

py::list read_text_lines(py::handle path, const char* encoding) {
    py::list lines;
    with_file(text_stream(read_file_bytes(path), encoding), [&](py::object& f) { lines = f.attr("readlines")(); });
    return lines;
}

py::str read_text(py::handle path, const char* encoding) {
    py::str text;
    with_file(text_stream(read_file_bytes(path), encoding), [&](py::object& f) { text = f.attr("read")(); });
    return text;
}

namespace {

py::module_ os_module() { return py::module_::import("os"); }

// Raises OSError of the errno's own kind (FileNotFoundError for ENOENT, ...) naming `path`, in
// the runtime's words: "[Errno 2] No such file or directory: 'path'".
[[noreturn]] void raise_os_error(int err, const py::object& path) {
    py::object exc = py::reinterpret_borrow<py::object>(PyExc_OSError)(err, os_module().attr("strerror")(err), path);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

// Runs `step` on the temporary file; an OSError it raises names `shown` (the target as the
// caller gave it) instead of the temporary, as the same failure of open(shown) would.
template <class F>
void naming_target(const py::object& shown, F&& step) {
    try {
        step();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        py::object err = e.value().attr("errno");
        if (err.is_none()) throw;
        raise_os_error(err.cast<int>(), shown);
    }
}

// Closes a file object after a failure; an error of the close itself (the flush of a full disk,
// say) gives way to the one in flight.
void close_quietly(py::object& f) {
    py::error_scope keep;
    try {
        f.attr("close")();
    } catch (const std::exception&) {
        // ignored: the error in flight is the one to report
    }
}

bool contains(py::handle mode, char c) {
    if (!py::isinstance<py::str>(mode)) return false;
    const std::string m = py::str(mode);
    return m.find(c) != std::string::npos;
}

}  // namespace

FileReplacement::FileReplacement(py::handle target) {
    py::module_ os = os_module();
    shown_ = os.attr("fspath")(target);
    // open("") names no file; realpath("") would name the current directory.
    if (!py_truth(shown_)) raise_os_error(ENOENT, shown_);
    py::object path = os.attr("path");
    target_ = path.attr("realpath")(shown_);
    const bool exists = py_truth(path.attr("exists")(target_));
    // Renaming over a file needs only the directory's permission: a file the caller may not
    // write is refused, as open() refuses it, rather than replaced.
    if (exists && !py_truth(os.attr("access")(target_, os.attr("W_OK")))) raise_os_error(EACCES, shown_);
    // Nothing can stand in for a device or a FIFO: it is written in place, from a temporary file
    // beside the name the caller gave (never in the device's own directory). A directory is
    // refused when it is opened.
    in_place_ = exists && !py_truth(path.attr("isfile")(target_));
    py::object directory = path.attr("dirname")(in_place_ ? path.attr("abspath")(shown_) : target_);
    naming_target(shown_, [&] {
        py::tuple made = py::module_::import("tempfile")
                             .attr("mkstemp")(py::arg("prefix") = kTemporaryPrefix,
                                              py::arg("suffix") = kTemporarySuffix, py::arg("dir") = directory);
        fd_ = made[0];
        tmp_ = made[1];
    });
}

FileReplacement::~FileReplacement() {
    if (committed_ || !tmp_) return;
    // Leave nothing behind but the untouched target; an error in flight goes on as it was.
    py::error_scope keep;
    try {
        py::module_ os = os_module();
        if (fd_) os.attr("close")(fd_);
        if (py_truth(os.attr("path").attr("lexists")(tmp_))) os.attr("unlink")(tmp_);
    } catch (const std::exception&) {
        // ignored: the error in flight goes on (a Python error set by the clean-up included)
    }
}

void FileReplacement::copy_target() {
    naming_target(shown_, [&] { py::module_::import("shutil").attr("copyfile")(target_, tmp_); });
}

void FileReplacement::write(py::handle mode, py::handle encoding, py::handle errors,
                            const std::function<void(py::object&)>& body) {
    if (!fd_) throw std::logic_error("the temporary file was written before");
    py::object staged_mode = py::reinterpret_borrow<py::object>(mode);
    if (contains(mode, 'x')) staged_mode = py::str(mode).attr("replace")("x", "w");
    py::module_ os = os_module();
    py::object f = os.attr("fdopen")(fd_, staged_mode, py::arg("encoding") = encoding, py::arg("errors") = errors);
    fd_ = py::object();  // the file object owns the descriptor now
    try {
        body(f);
        f.attr("flush")();
        os.attr("fsync")(f.attr("fileno")());
    } catch (...) {
        close_quietly(f);
        throw;
    }
    f.attr("close")();
}

void FileReplacement::write_text(const std::vector<py::object>& pieces, const char* encoding) {
    py::object enc = encoding != nullptr ? py::object(py::str(encoding)) : py::object(py::none());
    write(py::str("w"), enc, py::none(), [&](py::object& file) {
        for (const py::object& piece : pieces) file.attr("write")(piece);
    });
}

void FileReplacement::write_in_place() {
    py::module_ os = os_module();
    py::object copy = py::module_::import("shutil").attr("copyfileobj");
    // The temporary file is opened by its name: a step that reworked it may have replaced it.
    with_file(builtin("open")(tmp_, "rb"), [&](py::object& source) {
        py::object f = builtin("open")(shown_, "wb");
        try {
            copy(source, f);
        } catch (...) {
            close_quietly(f);
            throw;
        }
        f.attr("close")();
    });
    committed_ = true;
    // The target has its content; a temporary file that cannot be removed is no failure of it.
    try {
        os.attr("unlink")(tmp_);
    } catch (py::error_already_set&) {
        // ignored: the target is written; a leftover temporary file is no failure of it
    }
}

void FileReplacement::commit(bool exclusive) {
    py::module_ os = os_module();
    py::object path = os.attr("path");
    if (fd_) {
        os.attr("fsync")(fd_);
        os.attr("close")(fd_);
        fd_ = py::object();
    }
    if (in_place_) {
        if (exclusive) raise_os_error(EEXIST, shown_);
        write_in_place();
        return;
    }
    // mkstemp makes the file private; keep the target's own mode, or the usual default.
    int mode;
    if (py_truth(path.attr("exists")(target_))) {
        mode = py::module_::import("stat").attr("S_IMODE")(os.attr("stat")(target_).attr("st_mode")).cast<int>();
    } else {
        int mask = os.attr("umask")(0).cast<int>();
        os.attr("umask")(mask);
        mode = 0666 & ~mask;
    }
    os.attr("chmod")(tmp_, mode);
    naming_target(shown_, [&] {
        if (!exclusive) {
            os.attr("replace")(tmp_, target_);
            return;
        }
        // A link puts the file in place only where nothing stands yet; where the file system
        // has no links, the check and the rename follow each other closely.
        try {
            os.attr("link")(tmp_, target_);
        } catch (py::error_already_set& e) {
            if (e.matches(PyExc_FileExistsError) || !e.matches(PyExc_OSError)) throw;
            if (py_truth(path.attr("lexists")(target_))) raise_os_error(EEXIST, shown_);
            os.attr("replace")(tmp_, target_);
            return;
        }
        os.attr("unlink")(tmp_);
    });
    committed_ = true;
    // The rename is durable once the directory is; a directory that cannot be synced is no error.
    try {
        py::object dir_fd = os.attr("open")(path.attr("dirname")(target_), os.attr("O_RDONLY"));
        try {
            os.attr("fsync")(dir_fd);
        } catch (py::error_already_set&) {
            // ignored: a directory that cannot be synced is no error
        }
        os.attr("close")(dir_fd);
    } catch (py::error_already_set&) {
        // ignored: as the sync itself
    }
}

void write_file(py::handle target, py::handle mode, py::handle encoding, py::handle errors,
                const std::function<void(py::object&)>& body) {
    py::module_ os = os_module();
    py::object path = os.attr("path");
    py::object shown = os.attr("fspath")(target);
    if (!py_truth(shown)) raise_os_error(ENOENT, shown);
    py::object resolved = path.attr("realpath")(shown);
    const bool exists = py_truth(path.attr("exists")(resolved));
    if (exists && !py_truth(path.attr("isfile")(resolved))) {
        // A device, a FIFO: written in place, as nothing can stand in for it; a directory is
        // refused by open itself.
        py::object f = builtin("open")(shown, mode, py::arg("encoding") = encoding, py::arg("errors") = errors);
        try {
            body(f);
        } catch (...) {
            close_quietly(f);
            throw;
        }
        f.attr("close")();
        return;
    }
    const bool exclusive = contains(mode, 'x');
    if (exclusive && (py_truth(path.attr("lexists")(shown)) || exists)) raise_os_error(EEXIST, shown);
    if (contains(mode, 'r') && !exists) raise_os_error(ENOENT, shown);
    FileReplacement out(shown);
    if (exists && (contains(mode, 'a') || contains(mode, 'r'))) out.copy_target();
    out.write(mode, encoding, errors, body);
    out.commit(exclusive);
}

void replace_file_text(py::handle path, py::handle text, const char* encoding) {
    py::object enc = encoding != nullptr ? py::object(py::str(encoding)) : py::object(py::none());
    write_file(path, py::str("w"), enc, py::none(), [&](py::object& f) { f.attr("write")(text); });
}

std::string temporary_name_form() { return std::string(kTemporaryPrefix) + "XXXXXXXX" + kTemporarySuffix; }

void replace_files(const std::vector<std::pair<py::object, py::object>>& copies, py::handle copy) {
    py::module_ os = os_module();
    py::object path = os.attr("path");
    py::module_ tempfile = py::module_::import("tempfile");
    std::vector<py::object> temporaries;  // null once renamed
    std::vector<py::object> targets;
    try {
        for (const auto& [source, destination] : copies) {
            py::object shown = os.attr("fspath")(destination);
            py::object target = shown;
            if (py_truth(path.attr("islink")(target))) target = path.attr("realpath")(target);
            if (py_truth(path.attr("isdir")(target))) {
                // Found now, before anything is renamed: os.replace would refuse it half-way.
                raise_os_error(EISDIR, target);
            }
            naming_target(shown, [&] {
                py::tuple made = tempfile.attr(
                    "mkstemp")(py::arg("prefix") = kTemporaryPrefix, py::arg("suffix") = kTemporarySuffix,
                               py::arg("dir") = path.attr("dirname")(path.attr("abspath")(target)));
                os.attr("close")(made[0]);
                temporaries.push_back(made[1]);
            });
            copy(source, temporaries.back());
            targets.push_back(target);
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            os.attr("replace")(temporaries[i], targets[i]);
            temporaries[i] = py::object();
        }
    } catch (...) {
        for (const py::object& tmp : temporaries) {
            if (!tmp) continue;
            try {
                if (py_truth(path.attr("lexists")(tmp))) os.attr("unlink")(tmp);
            } catch (py::error_already_set&) {
                // ignored: the error in flight is the one to report
            }
        }
        throw;
    }
}

}  // namespace camgrind::bind
