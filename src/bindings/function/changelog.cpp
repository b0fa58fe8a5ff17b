// The changelog of library.function: the history reader (git run as a child process), the
// version grouping and the Markdown writer.
#include "binder.hpp"
#include "files.hpp"
#include "own_attribute.hpp"
#include "unpack.hpp"

#include "camcore/changelog.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

// ---------------------------------------------------------------- history reader

// What git is asked for: one five-line entry per commit (read by camcore::read_log_layout).
constexpr const char* kLogFormat =
    "--pretty=format:{%n  \"commit\": \"%H\",%n  \"message\": \"%s\",%n  \"date\": \"%ad\"%n},";

// The command line after the program. The repository's own configuration (and the user's)
// must not change what is read or run anything: subjects come out as UTF-8 whatever the
// configured log encoding, dates in the default form whatever log.date says, signatures are
// never checked (log.showSignature would start the configured gpg.program), and no transport
// may start (a partial clone would fetch a missing object through its remote's ssh command or
// upload-pack program).
py::list git_command(py::handle git) {
    py::list cmd;
    cmd.append(git);
    for (const char* part : {"-c", "i18n.logOutputEncoding=UTF-8", "-c", "protocol.allow=never", "--no-pager", "log",
                             "--all", "--no-show-signature", "--date=default", kLogFormat})
        cmd.append(py::str(part));
    return cmd;
}

// The variables of git's own that the child keeps: which user and system configuration files are
// read (the settings that would change the output are overridden on the command line).
constexpr const char* kKeptGitVariables[] = {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM", "GIT_CONFIG_NOSYSTEM"};

// The process's environment without git's variables, which would point git at another
// repository or object store, add configuration or name programs to run. Lazy fetching is off,
// and an empty protocol list allows no transport even where the repository's configuration
// allows one for itself (protocol.<name>.allow overrides protocol.allow).
py::dict git_environment(py::handle os) {
    py::dict env;
    const py::str prefix("GIT_");
    for (py::handle item : os.attr("environ").attr("items")()) {
        py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        py::object name = pair[0];  // the runtime's text, whatever bytes the name holds
        const bool kept = std::any_of(std::begin(kKeptGitVariables), std::end(kKeptGitVariables),
                                      [&](const char* k) { return py_eq(name, py::str(k)); });
        if (py_truth(name.attr("startswith")(prefix)) && !kept) continue;
        env[name] = pair[1];
    }
    env["GIT_NO_LAZY_FETCH"] = py::str("1");
    env["GIT_ALLOW_PROTOCOL"] = py::str("");
    return env;
}

void print_failure(const char* prefix, py::handle description) { print_line(py::str(prefix) + py::str(description)); }

// The git program, looked up on PATH from the caller's working folder, as an absolute path: git
// runs in the repository, where a relative PATH entry would find a program named git inside it.
py::object find_git(py::handle os) {
    py::object found = py::module_::import("shutil").attr("which")("git");
    if (found.is_none()) {
        // What starting a missing program reports.
        py::object enoent = py::module_::import("errno").attr("ENOENT");
        py::object error = py::handle(PyExc_FileNotFoundError)(enoent, os.attr("strerror")(enoent), "git");
        PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
        throw py::error_already_set();
    }
    return os.attr("path").attr("abspath")(found);
}

// The universal-newline form of a text stream: CR LF and a lone CR become LF.
py::object universal_newlines(py::object text) {
    return text.attr("replace")("\r\n", "\n").attr("replace")("\r", "\n");
}

py::str utf8_text(std::string_view bytes) {
    PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

// Ends git and every process it started: git leads a session of its own, so its whole process
// group is killed (a child that holds the pipes open would keep the reading waiting); then the
// pipes are closed and git is waited for.
void end_git(py::handle os, py::handle proc) {
    try {
        os.attr("killpg")(proc.attr("pid"), py::module_::import("signal").attr("SIGKILL"));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        proc.attr("kill")();  // the group is gone, or not ours to end: git itself at least
    }
    for (const char* stream : {"stdout", "stderr"}) proc.attr(stream).attr("close")();
    proc.attr("wait")();
}

// SIGINT held back while git starts: an interrupt that arrives while Popen is still setting up,
// with git already running, would otherwise leave before git's process is known to anyone who
// could end it. Only the main thread receives SIGINT, and only a handler set from Python is held.
class HeldInterrupt {
public:
    HeldInterrupt() {
        py::module_ threading = py::module_::import("threading");
        if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) return;
        signal_ = py::module_::import("signal");
        previous_ = signal_.attr("getsignal")(signal_.attr("SIGINT"));
        if (previous_.is_none()) return;
        auto arrived = arrived_;
        signal_.attr("signal")(signal_.attr("SIGINT"),
                               py::cpp_function([arrived](const py::args&) { *arrived = true; }));
        held_ = true;
    }
    HeldInterrupt(const HeldInterrupt&) = delete;
    HeldInterrupt& operator=(const HeldInterrupt&) = delete;
    ~HeldInterrupt() {
        try {
            restore();
        } catch (...) {  // NOLINT(bugprone-empty-catch): an error already on its way out wins
        }
    }

    // Puts the previous handler back and hands it an interrupt that arrived meanwhile (the default
    // one raises KeyboardInterrupt here).
    void release() {
        if (!restore() || !*arrived_ || !PyCallable_Check(previous_.ptr())) return;
        previous_(signal_.attr("SIGINT"), py::none());
    }

private:
    bool restore() {
        if (!held_) return false;
        held_ = false;
        signal_.attr("signal")(signal_.attr("SIGINT"), previous_);
        return true;
    }

    py::object signal_, previous_;
    std::shared_ptr<bool> arrived_ = std::make_shared<bool>(false);
    bool held_ = false;
};

// A finished run of git: its exit status and what it wrote.
struct GitRun {
    py::object status;
    py::bytes out;
    py::bytes err;
};

// Runs git in `folder` and gives its finished run, or nothing when git did not finish within
// camcore::kGitTimeLimitSeconds: then git and its children are ended and the failure is printed.
// Any other way out (an interrupt) ends them too.
std::optional<GitRun> run_git(const Call& c, const py::list& cmd, py::handle folder, py::handle env) {
    using namespace pybind11::literals;
    py::object subprocess = c.attr("subprocess");
    py::object pipe = subprocess.attr("PIPE");
    HeldInterrupt interrupt;
    py::object proc = subprocess.attr("Popen")(cmd, "stdout"_a = pipe, "stderr"_a = pipe, "cwd"_a = folder,
                                               "env"_a = env, "start_new_session"_a = true);
    py::object streams;
    try {
        interrupt.release();
        streams = proc.attr("communicate")("timeout"_a = camcore::kGitTimeLimitSeconds);
    } catch (py::error_already_set& e) {
        end_git(c.attr("os"), proc);
        if (!e.matches(subprocess.attr("TimeoutExpired"))) throw;
        // What git wrote before the limit may end inside a character.
        py::object written = e.value().attr("stderr");
        py::object err = py_truth(written) ? universal_newlines(written.attr("decode")("utf-8", "replace"))
                                           : py::object(py::str(""));
        print_failure("执行Git命令时发生错误: ", e.value());
        print_failure("错误输出: ", err);
        return std::nullopt;
    }
    return GitRun{proc.attr("returncode"), streams[py::int_(0)], streams[py::int_(1)]};
}

// Runs git in `folder` and reads its output. The failures of the run itself (time limit, exit
// status, decoding, layout) are printed here and give None; anything else is raised.
py::object read_history(const Call& c, py::handle git, py::handle folder, py::handle env) {
    py::object subprocess = c.attr("subprocess");
    py::list cmd = git_command(git);
    const std::optional<GitRun> done = run_git(c, cmd, folder, env);
    if (!done) return py::none();

    // Both streams are decoded before the exit status is looked at. Standard output is split at
    // line feeds only, so a CR or a line separator inside a subject stays where it is.
    const py::bytes& out_bytes = done->out;
    py::object out, err;
    try {
        out = out_bytes.attr("decode")("utf-8");
        err = universal_newlines(done->err.attr("decode")("utf-8"));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_UnicodeDecodeError)) throw;
        print_failure("解码Git输出时发生错误: ", e.value());
        return py::none();
    }

    const py::object& status = done->status;
    if (py_truth(status)) {
        py::object error = subprocess.attr("CalledProcessError")(status, cmd, out, err);
        print_failure("执行Git命令时发生错误: ", error);
        print_failure("错误输出: ", err);
        return py::none();
    }

    if (!py_truth(out) || py_truth(out.attr("isspace")())) return py::list();

    const std::string_view text(PyBytes_AS_STRING(out_bytes.ptr()),
                                static_cast<std::size_t>(PyBytes_GET_SIZE(out_bytes.ptr())));
    const camcore::LogLayout layout = camcore::read_log_layout(text);
    if (layout.bad_line != 0) {
        std::string where = std::to_string(layout.bad_line);
        py::str description = layout.ends_inside_entry
                                  ? py::str("the log ends inside the entry that starts at line " + where)
                                  : py::str("line " + where + " does not fit the log layout: " +
                                            std::string(py::repr(utf8_text(layout.bad_text))));
        print_failure("解析Git输出时发生JSON解码错误: ", description);
        return py::none();
    }

    py::str k_commit("commit"), k_message("message"), k_date("date");
    py::list history(layout.records.size());
    std::size_t i = 0;
    for (const camcore::LogRecord& r : layout.records) {
        py::dict record;
        record[k_commit] = utf8_text(r.commit);
        record[k_message] = utf8_text(r.message);
        record[k_date] = utf8_text(r.date);
        PyList_SET_ITEM(history.ptr(), static_cast<Py_ssize_t>(i++), record.release().ptr());
    }
    return history;
}

// The folder git runs in, from `repo_path` as os.chdir takes one: a text or bytes path, a path
// object, or the descriptor number of an open directory (by its /proc entry); anything else is
// refused in os.chdir's words. Only the child enters it: the process's working folder is shared
// by every thread and stays as it is.
py::object working_folder(py::handle os, py::handle repo_path) {
    PyObject* p = repo_path.ptr();
    if (PyUnicode_Check(p) || PyBytes_Check(p)) return py::reinterpret_borrow<py::object>(repo_path);
    if (PyIndex_Check(p)) {
        py::object fd = py::reinterpret_steal<py::object>(PyNumber_Index(p));
        if (!fd) throw py::error_already_set();
        // What os.chdir says of a descriptor that is closed or no directory.
        int err = 0;
        try {
            if (!py_truth(py::module_::import("stat").attr("S_ISDIR")(os.attr("fstat")(fd).attr("st_mode"))))
                err = ENOTDIR;
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_OSError)) throw;
            err = e.value().attr("errno").cast<int>();
        }
        if (err != 0) {
            py::object error = py::handle(PyExc_OSError)(err, os.attr("strerror")(err), repo_path);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
            throw py::error_already_set();
        }
        return py::str("/proc/self/fd/" + py_str(fd));
    }
    if (py::hasattr(py::handle(reinterpret_cast<PyObject*>(Py_TYPE(p))), "__fspath__"))
        return os.attr("fspath")(repo_path);
    PyErr_Format(PyExc_TypeError, "chdir: path should be string, bytes, os.PathLike or integer, not %s",
                 Py_TYPE(p)->tp_name);
    throw py::error_already_set();
}

// Never raises an error of the Exception family: every failure is a printed line and None.
py::object get_all_git_history(Call& c) {
    py::object repo_path = c[0];
    try {
        py::object os = c.attr("os");
        py::object git = find_git(os);
        py::object folder = working_folder(os, repo_path);
        return read_history(c, git, folder, git_environment(os));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        print_failure("发生未预期的错误: ", e.value());
        return py::none();
    }
}

// ---------------------------------------------------------------- version texts

constexpr const char* kVersionPatterns[2] = {
    R"((?:^|[vV])(?P<version>\d+\.\d+(?:\.\d+)?(?:-[0-9A-Za-z-.]+)?(?:\+[0-9A-Za-z-.]+)?))",
    R"((?:version|ver\.?|release)\s*(?P<version>\d+\.\d+(?:\.\d+)?))",
};

// Every match of either pattern holds a decimal digit, a dot and a decimal digit in a row (`\d`
// of the runtime's `re` is a Unicode decimal digit, letter case ignored or not). A text without
// that triple matches neither, so most subjects never reach the regular expressions.
bool may_hold_version(py::handle message) {
    PyObject* s = message.ptr();
    if (!PyUnicode_Check(s)) return true;  // the pattern search gives the error
    const int kind = PyUnicode_KIND(s);
    const void* data = PyUnicode_DATA(s);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    for (Py_ssize_t i = 1; i + 1 < n; ++i) {
        if (PyUnicode_READ(kind, data, i) != '.') continue;
        if (Py_UNICODE_ISDECIMAL(PyUnicode_READ(kind, data, i - 1)) &&
            Py_UNICODE_ISDECIMAL(PyUnicode_READ(kind, data, i + 1)))
            return true;
    }
    return false;
}

// The two version patterns of the runtime's `re` (Unicode digits and white space, letter case
// ignored), compiled through the namespace's `re` when first needed.
class VersionFinder {
public:
    explicit VersionFinder(const Call& c) : call_(c) {}

    // The version text of the first pattern that matches anywhere in `message`, or None.
    py::object find(py::handle message) {
        if (!may_hold_version(message)) return py::none();
        if (!search_[0]) {
            py::object re = call_.attr("re");
            py::object flags = re.attr("IGNORECASE");
            for (int i = 0; i < 2; ++i) search_[i] = re.attr("compile")(kVersionPatterns[i], flags).attr("search");
        }
        for (const py::object& search : search_) {
            py::object match = search(message);
            if (!match.is_none()) return match.attr("group")("version");
        }
        return py::none();
    }

private:
    const Call& call_;
    py::object search_[2];
};

// The module's own extract_version; while the namespace still holds it, the grouping and the
// writer call its finder directly instead of going through a call of the module attribute.
OwnAttribute own_extract_version;

// extract_version as the grouping and the writer call it: the module attribute, looked up for
// every message, so a replacement made by the host is the one used.
class VersionJudge {
public:
    explicit VersionJudge(const Call& c) : call_(c), finder_(c) {}

    py::object version(py::handle message) {
        py::object fn = call_.attr("extract_version");
        if (own_extract_version.is_own(fn)) return finder_.find(message);
        return fn(message);
    }

private:
    const Call& call_;
    VersionFinder finder_;
};

py::object extract_version(Call& c) { return VersionFinder(c).find(c[0]); }

// ---------------------------------------------------------------- grouping

py::object classify_commits_by_version(Call& c) {
    py::object commits = c[0];
    py::object version_commits = c.attr("OrderedDict")();
    VersionJudge judge(c);
    py::str k_message("message");
    py::object current;  // null until the first version commit
    py::list waiting;    // commits met since the latest version commit
    std::size_t i = 0;
    for (py::handle commit : commits) {
        camcore::poll_every(i++, 1024);  // Ctrl-C reaches the caller from long loops over commits
        py::object version = judge.version(commit[k_message]);
        if (py_truth(version)) {
            if (current) {
                // Extended, not replaced: a version announced again keeps the commits gathered
                // under its earlier announcement.
                py::object list = version_commits[current];
                list.attr("extend")(waiting);
                list.attr("append")(commit);
                waiting = py::list();
            }
            current = version;
            const int known = PySequence_Contains(version_commits.ptr(), version.ptr());
            if (known < 0) throw py::error_already_set();
            if (!known) version_commits[version] = py::list();
        } else {
            waiting.append(commit);
        }
    }
    if (current)
        version_commits[current].attr("extend")(waiting);
    else if (!waiting.empty())
        version_commits[py::str("Unversioned")] = waiting;
    return version_commits;
}

// ---------------------------------------------------------------- changelog writer

constexpr const char* kGitDateFormat = "%a %b %d %H:%M:%S %Y %z";

// A commit's date as YYYY-MM-DD: read natively where that is sure to agree with the runtime's
// strptime, otherwise (and with all of strptime's errors) by the namespace's `datetime`.
class DateWriter {
public:
    explicit DateWriter(const Call& c) : datetime_(c.attr("datetime")) {
        // The native reading knows the real class and English names only; strptime reads the
        // names of the current time locale.
        native_ = datetime_.is(py::module_::import("datetime").attr("datetime")) && english_names();
    }

    py::object text(py::handle date) const {
        if (native_ && PyUnicode_CheckExact(date.ptr()) && PyUnicode_IS_ASCII(date.ptr())) {
            const std::string_view s(static_cast<const char*>(PyUnicode_DATA(date.ptr())),
                                     static_cast<std::size_t>(PyUnicode_GET_LENGTH(date.ptr())));
            if (auto d = camcore::read_git_date(s)) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d->year, d->month, d->day);
                return py::str(buf);
            }
        }
        return datetime_.attr("strptime")(date, kGitDateFormat).attr("strftime")("%Y-%m-%d");
    }

private:
    static bool english_names() {
        static constexpr const char* days[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
        static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
        py::module_ calendar = py::module_::import("calendar");
        py::object day_abbr = calendar.attr("day_abbr"), month_abbr = calendar.attr("month_abbr");
        for (int i = 0; i < 7; ++i)
            if (!py_eq(day_abbr[py::int_(i)].attr("lower")(), py::str(days[i]))) return false;
        for (int i = 0; i < 12; ++i)
            if (!py_eq(month_abbr[py::int_(i + 1)].attr("lower")(), py::str(months[i]))) return false;
        return true;
    }

    py::object datetime_;
    bool native_ = false;
};

py::object write_changelog(Call& c) {
    py::object version_commits = c[0], file_path = c[1];
    VersionJudge judge(c);
    DateWriter dates(c);
    py::str k_message("message"), k_date("date");
    py::str heading("## 版本 "), item("- "), open_date(" ("), close_date(")\n"), blank_line("\n"), two_feeds("\n\n");

    // The whole text is made first, every date read, and only then written: a bad commit never
    // costs the previous changelog.
    py::list parts;
    parts.append(py::str("# 更新日志\n\n"));
    std::size_t i = 0;
    for (py::handle pair : version_commits.attr("items")()) {
        py::tuple kv = unpack(pair, 2);
        parts.append(heading);
        parts.append(py::str(kv[0]));
        parts.append(two_feeds);
        for (py::handle commit : kv[1]) {
            camcore::poll_every(i++, 1024);
            if (py_truth(judge.version(commit[k_message]))) continue;
            py::object date = dates.text(commit[k_date]);
            parts.append(item);
            parts.append(py::str(commit[k_message]));
            parts.append(open_date);
            parts.append(date);
            parts.append(close_date);
        }
        parts.append(blank_line);
    }
    replace_file_text(file_path, py::str("").attr("join")(parts), "utf-8");
    return py::none();
}

void register_changelog(py::module_& m) {
    def_op(m, "get_all_git_history", {arg("repo_path")}, get_all_git_history, Wrap::No);
    def_op(m, "extract_version", {arg("message")}, extract_version, Wrap::No);
    own_extract_version.record(m, "extract_version");
    def_op(m, "classify_commits_by_version", {arg("commits")}, classify_commits_by_version, Wrap::No);
    def_op(m, "write_changelog", {arg("version_commits"), arg("file_path")}, write_changelog, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(function, 95, register_changelog);
