"""Git repositories for the changelog tests: fixed dates, messages kept byte for byte, and the
user's and system's git configuration shut out."""
import os
import shutil
import subprocess

# The user's and system's configuration never reach git in these tests (unless a test sets
# GIT_CONFIG_GLOBAL itself); nor do variables that would point git at another repository.
GIT_VARIABLES_CLEARED = ("GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                         "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CEILING_DIRECTORIES", "GIT_CONFIG",
                         "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT")


def isolate_git(monkeypatch, tmp_path):
    """Sets the process environment so that git reads no user or system configuration."""
    empty = tmp_path / "empty-gitconfig"
    empty.write_bytes(b"")
    monkeypatch.setenv("GIT_CONFIG_GLOBAL", str(empty))
    monkeypatch.setenv("GIT_CONFIG_NOSYSTEM", "1")
    for name in GIT_VARIABLES_CLEARED:
        monkeypatch.delenv(name, raising=False)


def git(repo, *args, input=None, env=None):
    """Runs git in `repo` and returns its standard output as bytes (fails loudly)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    done = subprocess.run(["git", *args], cwd=repo, input=input, capture_output=True, env=full_env)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done.stdout


class Repo:
    """A repository whose commits are made with `git commit-tree` on the empty tree."""

    def __init__(self, path):
        self.path = path
        path.mkdir(parents=True, exist_ok=True)
        git(path, "init", "-q")
        self.tree = git(path, "mktree", input=b"").decode().strip()

    def commit(self, message, when, parents=(), author="Ann Example <ann@example.org>"):
        """`message`: text or bytes, stored exactly; `when`: seconds since the epoch and offset,
        e.g. "1709647392 +0100". Returns the hash."""
        if isinstance(message, str):
            message = message.encode("utf-8")
        name, email = author[: author.index(" <")], author[author.index("<") + 1 : -1]
        env = {"GIT_AUTHOR_NAME": name, "GIT_AUTHOR_EMAIL": email, "GIT_AUTHOR_DATE": "@" + when,
               "GIT_COMMITTER_NAME": name, "GIT_COMMITTER_EMAIL": email, "GIT_COMMITTER_DATE": "@" + when}
        args = ["commit-tree", self.tree]
        for p in parents:
            args += ["-p", p]
        return git(self.path, *args, input=message, env=env).decode().strip()

    def raw_commit(self, body):
        """Stores a commit object given as its full text (headers, blank line, message)."""
        return git(self.path, "hash-object", "-t", "commit", "-w", "--stdin", input=body).decode().strip()

    def branch(self, name, head):
        git(self.path, "update-ref", "refs/heads/" + name, head)

    def chain(self, messages, start=1_700_000_000, step=3600, offset="+0000", branch="main", parent=None):
        """Commits `messages` oldest first, one `step` apart; the branch points at the last."""
        head = parent
        for i, message in enumerate(messages):
            head = self.commit(message, f"{start + i * step} {offset}", parents=[head] if head else [])
        self.branch(branch, head)
        return head


def real_git():
    return os.path.abspath(shutil.which("git"))
