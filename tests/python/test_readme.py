"""The README as a newcomer follows it: every file it names is in the repository or is written by
the commands it gives, every command runs as written, the output folders are ones git ignores,
every link of the README and the docs leads to a file and a heading that exist, and the README
stays a quick start."""
import functools
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = os.path.join(ROOT, "README.md")
DOCS = sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
# Endings of the file names the README may mention.
FILE_ENDINGS = (".py", ".sh", ".dxf", ".png", ".md", ".txt", ".pyi", ".SPF", ".CPF", ".html")


def text_of(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def code_lines(text):
    """The command lines of the indented code blocks."""
    return [line.strip() for line in text.splitlines() if line.startswith("    ") and line.strip()]


def inline_commands(text):
    return [c for c in re.findall(r"`([^`]+)`", text.replace("\n", " ")) if c.startswith(("bash ", "python "))]


def commands(text):
    lines = [line for line in code_lines(text) if line.startswith(("bash ", "python ", ". "))]
    return lines + inline_commands(text)


def named_files(text):
    """The names in backticks or link targets that are paths or file names (no placeholders)."""
    names = re.findall(r"`([^`\s<>*]+)`", text) + re.findall(r"\]\(([^)#\s]+)", text)
    endings = {n for n in names if re.fullmatch(r"\.\w+", n)}  # `.CPF`: a kind of file, not a file
    return sorted({n for n in names if "/" in n or n.endswith(FILE_ENDINGS)} - endings - {".venv/bin/activate"})


@functools.lru_cache(maxsize=None)
def tracked_files():
    """The paths of the repository's files, as git tracks them: what the README's own steps write
    into the clone (output folders, the environment, builds) is not the repository's."""
    out = subprocess.run(["git", "-C", ROOT, "ls-files"], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return tuple(out.splitlines())


def in_repository(name):
    """Whether `name` (a path from the top of the clone) is a file or folder of the repository."""
    path = os.path.normpath(name)
    return any(f == path or f.startswith(path + "/") for f in tracked_files())


def tracked_names():
    """The base names of the repository's files (a file may be named without its folder)."""
    return {os.path.basename(p) for p in tracked_files()}


def git_ignores(name):
    done = subprocess.run(["git", "-C", ROOT, "check-ignore", "-q", "--no-index", name], capture_output=True,
                          timeout=60)
    return done.returncode == 0


@pytest.fixture(scope="module")
def readme():
    return text_of(README)


@pytest.fixture(scope="module")
def readme_run(tmp_path_factory, readme):
    """The folder in which the README's Python commands and the default main job ran, from an
    empty folder with the repository's paths made absolute."""
    cwd = tmp_path_factory.mktemp("readme-run")
    runs = [["python", "examples/main_job.py"]]
    runs += [shlex.split(c) for c in commands(readme) if c.startswith("python ")]
    for argv in runs:
        args = [os.path.join(ROOT, a) if in_repository(a) else a for a in argv[1:]]
        done = subprocess.run([sys.executable, *args], cwd=cwd, capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, (argv, done.stderr[-2000:])
    return cwd


@pytest.fixture(scope="module")
def written(readme_run):
    """The files those commands wrote: {folder name: [file names]}."""
    return {folder: sorted(os.listdir(readme_run / folder)) for folder in os.listdir(readme_run)}


def test_every_file_the_readme_names_exists(readme, written):
    outputs = {name for names in written.values() for name in names}
    folders = {folder + "/" for folder in written}
    known = tracked_names() | outputs | folders
    missing = [n for n in named_files(readme) if not (in_repository(n) or n in known)]
    assert missing == []


def test_the_readme_names_every_file_the_main_job_writes(readme, written):
    # The table of what the main job writes lists exactly what it writes.
    table = set(re.findall(r"^\| `([^`]+)` \|", readme, re.MULTILINE))
    assert table == set(written["main_job_output"])


def test_the_readme_says_what_the_program_is_written_in(readme, readme_run):
    # The words of the controller's language the README names are the program's, and the
    # program sets no feed, as the README warns.
    program = (readme_run / "main_job_output" / "CV_SAMPLE_CAM.SPF").read_text(encoding="utf-8")
    quoted = " ".join(re.findall(r"`([^`]+)`", readme))
    for word in ("G01", "G02", "CR=", "TRANSMIT", "TRAFOOF", "STOPRE", "GOTOF", "RET"):
        assert word in quoted and word in program, word
    assert "no `F` word" in readme
    assert not re.search(r"(^|\s)F[-+\d.=]", program, re.MULTILINE)


def test_the_output_folders_are_ignored_by_git(readme, written):
    for folder in written:
        assert folder + "/" in readme, folder
        assert git_ignores(folder + "/"), folder


def test_every_command_runs_as_written(readme):
    sys.path.insert(0, os.path.join(ROOT, "examples"))
    try:
        import main_job
    finally:
        sys.path.pop(0)
    given = commands(readme)
    assert "bash scripts/setup_env.sh" in given and "bash scripts/main_job.sh" in given
    assert "bash scripts/test.sh" in given
    cwd = os.getcwd()
    os.chdir(ROOT)  # the README's paths are relative to the top of the clone
    try:
        for command in given:
            argv = shlex.split(command)
            if argv[0] == ".":
                assert argv[1] == ".venv/bin/activate"
                continue
            assert in_repository(argv[1]), command
            if argv[1] == "scripts/main_job.sh" and "--help" not in argv:
                main_job.parse(argv[2:])  # a refused value exits
            elif argv[1] == "scripts/main_job.sh":
                done = subprocess.run(["bash", *argv[1:]], capture_output=True, text=True, timeout=60)
                assert done.returncode == 0 and done.stdout.startswith("usage: main_job.py"), done.stderr
    finally:
        os.chdir(cwd)


def headings(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    anchors = set()
    for line in text_of(path).splitlines():
        m = re.match(r"#+ (.*)", line)
        if m:
            title = m.group(1).strip().lower().replace("`", "")
            anchors.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return anchors


@pytest.mark.parametrize("page", [README] + DOCS, ids=os.path.basename)
def test_every_link_leads_to_a_file_and_heading(page):
    bad = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text_of(page)):
        if re.match(r"\w+://", target):
            continue
        path, _, anchor = target.partition("#")
        full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(full) or (anchor and anchor not in headings(full)):
            bad.append(target)
    assert bad == []


def test_the_readme_stays_a_quick_start(readme):
    lines = readme.splitlines()
    assert len(lines) < 200
    assert max(len(line) for line in lines) <= 120  # no giant table rows
    assert any(line.startswith("![") for line in lines[:15])  # the picture comes first


def test_the_checks_pass_in_a_clone_where_the_readme_steps_have_run(tmp_path):
    # A newcomer follows the README top to bottom, then runs the tests: what its own steps leave
    # in the clone (the output folders, ignored by git) must not change what the checks find.
    clone = tmp_path / "clone"
    for name in subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True, text=True,
                               check=True, timeout=60).stdout.split("\0"):
        if name and os.path.isfile(os.path.join(ROOT, name)):
            os.makedirs(clone / os.path.dirname(name), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), clone / name)
    subprocess.run(["git", "init", "-q", str(clone)], check=True, timeout=60)
    subprocess.run(["git", "-C", str(clone), "add", "-A"], check=True, timeout=60)
    # The README's steps, as written (scripts/main_job.sh runs examples/main_job.py once the
    # environment is set up; this interpreter's is).
    steps = [["python", "examples/main_job.py"]]
    steps += [shlex.split(c) for c in commands(text_of(README)) if c.startswith("python ")]
    for argv in steps:
        done = subprocess.run([sys.executable, *argv[1:]], cwd=clone, capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, (argv, done.stderr[-2000:])
    assert (clone / "one_wheel_output" / "ARCS.SPF").is_file() and (clone / "main_job_output").is_dir()

    this = os.environ.get("PYTEST_CURRENT_TEST", "").split("::")[-1].split(" ")[0]
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "tests/python/test_readme.py",
                           "-k", f"not {this}"], cwd=clone, capture_output=True, text=True, timeout=1200)
    assert done.returncode == 0, done.stdout[-4000:]
