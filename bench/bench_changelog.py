"""Timings of the changelog on a 20,000-commit repository made with git fast-import.

Run after installing the package: python bench/bench_changelog.py [commits]
Each figure is the best of a few runs, in milliseconds. git's own run is timed apart (the same
command run alone through subprocess) and subtracted from the history reader. The target: the
steps after git (parsing, grouping, writing) together at least twice as fast as a plain Python
rendering of the same steps, timed in the same run.
"""
import json
import os
import random
import shutil
import subprocess
import tempfile
from datetime import datetime

from timers import argument, best_ms, test_support

import library.function as fn

references = test_support("references")


def make_repository(path, n, seed=0):
    """n commits on two branches, one version commit in about forty, fixed dates."""
    rng = random.Random(seed)
    words = ["fix", "add", "refactor", "docs for", "tidy", "speed up", "test", "rename"]
    things = ["the reader", "export", "the arc fit", "settings", "the NC writer", "Ünïcode paths", "plots"]
    stream = []
    t = 1_500_000_000
    version = [1, 0, 0]
    for i in range(1, n + 1):
        if i % 40 == 0:
            version[2] += 1
            message = rng.choice(["V{}.{}.{}", "Release {}.{}.{}", "version {}.{}.{}"]).format(*version)
        else:
            message = f"{rng.choice(words)} {rng.choice(things)} ({i})"
        t += rng.randrange(60, 20_000)
        offset = rng.choice(["+0100", "-0800", "+0530", "+0000"])
        data = message.encode()
        branch = "main" if i < n // 2 or i % 3 else "feature"
        stream.append(f"commit refs/heads/{branch}\nmark :{i}\n"
                      f"author Ann <ann@example.org> {t} {offset}\ncommitter Ann <ann@example.org> {t} {offset}\n"
                      f"data {len(data)}\n".encode() + data + b"\n")
        if i > 1:
            stream.append(f"from :{i - 1}\n".encode())
        stream.append(b"\n")
    subprocess.run(["git", "init", "-q", path], check=True)
    subprocess.run(["git", "fast-import", "--quiet"], cwd=path, input=b"".join(stream), check=True)


# ---------------------------------------------------------------- a plain Python rendering


def py_history(repo):
    start = os.getcwd()
    os.chdir(repo)
    try:
        log = subprocess.run(["git", *references.GIT_ARGS], capture_output=True, text=True, encoding="utf-8", check=True).stdout
        if not log.strip():
            return []
        return json.loads("[" + log.strip(",") + "\n]")
    finally:
        os.chdir(start)


def py_write(groups, path):
    lines = ["# 更新日志\n\n"]
    for version, commits in groups.items():
        lines.append(f"## 版本 {version}\n\n")
        for commit in commits:
            if references.reference_version(commit["message"]):
                continue
            date = datetime.strptime(commit["date"], "%a %b %d %H:%M:%S %Y %z").strftime("%Y-%m-%d")
            lines.append(f"- {commit['message']} ({date})\n")
        lines.append("\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(lines))


def main():
    n = argument(20_000)
    work = tempfile.mkdtemp(prefix="bench-changelog-")
    try:
        os.environ["GIT_CONFIG_NOSYSTEM"] = "1"
        os.environ["GIT_CONFIG_GLOBAL"] = os.devnull
        repo = os.path.join(work, "repo")
        make_repository(repo, n)
        out_ours = os.path.join(work, "ours.md")
        out_py = os.path.join(work, "plain.md")

        git = os.path.abspath(shutil.which("git"))
        # git's run is long and noisy beside the parsing: the three runs take turns, and each
        # keeps its best time.
        runs = {"git": lambda: subprocess.run([git, *references.GIT_ARGS], cwd=repo, capture_output=True, check=True),
                "ours": lambda: fn.get_all_git_history(repo), "plain": lambda: py_history(repo)}
        best = dict.fromkeys(runs, float("inf"))
        for _ in range(12):
            for name, call in runs.items():
                best[name] = min(best[name], best_ms(call, repeat=1))
        git_ms = best["git"]

        history = fn.get_all_git_history(repo)
        assert len(history) == n and history == py_history(repo)
        groups = fn.classify_commits_by_version(history)
        assert list(groups.items()) == list(references.reference_grouping(history).items())
        fn.write_changelog(groups, out_ours)
        py_write(groups, out_py)
        with open(out_ours, "rb") as a, open(out_py, "rb") as b:
            assert a.read() == b.read()

        ours = {
            "parsing": best["ours"] - git_ms,
            "grouping": best_ms(lambda: fn.classify_commits_by_version(history)),
            "writing": best_ms(lambda: fn.write_changelog(groups, out_ours)),
        }
        plain = {
            "parsing": best["plain"] - git_ms,
            "grouping": best_ms(lambda: references.reference_grouping(history)),
            "writing": best_ms(lambda: py_write(groups, out_py)),
        }
        print(f"{n:,d} commits, {len(groups)} versions; git's own run {git_ms:.1f} ms (subtracted)")
        print(f"{'step':12s}{'library':>12s}{'plain Python':>16s}{'speed-up':>10s}")
        for step in ours:
            print(f"{step:12s}{ours[step]:10.1f}ms{plain[step]:14.1f}ms{plain[step] / max(ours[step], 1e-9):9.1f}x")
        total_ours, total_plain = sum(ours.values()), sum(plain.values())
        ratio = total_plain / total_ours
        print(f"{'all but git':12s}{total_ours:10.1f}ms{total_plain:14.1f}ms{ratio:9.1f}x"
              f"   target at least 2.0x: {'met' if ratio >= 2 else 'NOT met'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
