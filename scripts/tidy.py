#!/usr/bin/env python3
"""clang-tidy over the program sources of a build's compile commands.

Usage: scripts/tidy.py BUILD_DIR FILE_REGEX [--record]

Runs one clang-tidy per file, as many at once as there are processors, and
prints every warning; exits 1 when there is any. The build must compile
every file on its own (HALVEX_UNITY=OFF): a batch names no file of ours.

A file is checked again only when what clang-tidy would read has changed.
Its digest covers the file after the preprocessor (every header it includes,
the system's too, with the macros in force), the command's flags but those
for debug information (which clang-tidy never reads), .clang-tidy and the
clang-tidy version, with the checkout's and the build's directories
taken out so that any clone gives the same digest. A clean file's digest is
kept under HALVEX_TIDY_CACHE (default ~/.cache/halvex/clang-tidy); a file
with warnings is never kept. .ci/tidy-clean.txt holds the digests of the
last run made with --record, which writes it only when every file is clean:
committed with the sources, it spares a new machine the files that nobody
changed since.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

DEBUG_INFO = re.compile(r"-g(|[0-3]|line-tables-only)")

ROOT = Path(__file__).resolve().parent.parent
RECORD = ROOT / ".ci" / "tidy-clean.txt"
WARNING = re.compile(r"(warning|error):")


class Run:
    """What every file's check shares: the paths, the configuration, the digests known clean."""

    def __init__(self, build_dir):
        self.build_dir = build_dir
        self.cache = Path(os.environ.get("HALVEX_TIDY_CACHE",
                                         Path.home() / ".cache" / "halvex" / "clang-tidy")) / "clean"
        self.cache.mkdir(parents=True, exist_ok=True)
        version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True,
                                 check=True).stdout
        self.config = (ROOT / ".clang-tidy").read_bytes() + version.encode()
        self.recorded = set(RECORD.read_text().split()) if RECORD.exists() else set()

    def known_clean(self, key):
        return key in self.recorded or (self.cache / key).exists()

    def remember(self, key):
        (self.cache / key).touch()

    def portable(self, data):
        """The bytes with this checkout's and this build's directories replaced."""
        for path, name in ((self.build_dir, b"@BUILD@"), (ROOT, b"@SOURCE@")):
            data = data.replace(str(path).encode(), name)
        return data


def preprocess(entry):
    """The translation unit as the compiler sees it, without line markers."""
    words = shlex.split(entry["command"])
    if "-o" in words:
        index = words.index("-o")
        del words[index:index + 2]
    words = [w for w in words if w != "-c"] + ["-E", "-P", "-o", "-"]
    out = subprocess.run(words, cwd=entry["directory"], capture_output=True, check=False)
    return out.stdout if out.returncode == 0 else None


def flags(entry):
    """The compile command without its debug-information flags."""
    return " ".join(w for w in shlex.split(entry["command"]) if not DEBUG_INFO.fullmatch(w))


def digest(run, entry):
    text = preprocess(entry)
    if text is None:
        return None
    h = hashlib.sha256()
    for part in (run.config, run.portable(flags(entry).encode()), run.portable(text)):
        h.update(hashlib.sha256(part).digest())
    return h.hexdigest()


def check(run, entry):
    """(file, warnings or "", digest or None, whether the digest was known clean)."""
    key = digest(run, entry)
    if key is not None and run.known_clean(key):
        return entry["file"], "", key, True
    out = subprocess.run(["clang-tidy", "-p", str(run.build_dir), "--quiet", entry["file"]],
                         capture_output=True, text=True, check=False)
    report = out.stdout + out.stderr
    clean = out.returncode == 0 and not WARNING.search(report)
    if clean and key is not None:
        run.remember(key)
    return entry["file"], "" if clean else report, key, False


def main(argv):
    arguments = [a for a in argv if a != "--record"]
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    record = len(arguments) != len(argv)
    run = Run(Path(arguments[0]).resolve())
    pattern = re.compile(arguments[1])

    entries = [e for e in json.loads((run.build_dir / "compile_commands.json").read_text())
               if pattern.search(e["file"])]
    if any("/Unity/unity_" in e["file"] for e in json.loads((run.build_dir / "compile_commands.json").read_text())):
        print("tidy: the build compiles files in batches (HALVEX_UNITY); use one that does not", file=sys.stderr)
        return 2

    failed, digests, reused = [], [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for job in concurrent.futures.as_completed([pool.submit(check, run, e) for e in entries]):
            name, report, key, from_cache = job.result()
            reused += from_cache
            if report:
                failed.append((name, report))
            elif key is not None:
                digests.append(key)
    for name, report in sorted(failed):
        print(f"--- {name}\n{report}", end="" if report.endswith("\n") else "\n")
    print(f"tidy: {len(entries)} files, {reused} unchanged since a clean check, {len(failed)} with warnings")
    if record and not failed:
        RECORD.write_text("".join(f"{key}\n" for key in sorted(set(digests))))
        print(f"tidy: {RECORD.relative_to(ROOT)} holds the {len(set(digests))} clean digests")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
