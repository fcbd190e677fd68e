#!/usr/bin/env python3
"""clang-tidy over the program sources of a build's compile commands.

Usage: scripts/tidy.py BUILD_DIR FILE_REGEX

Runs one clang-tidy per file, as many at once as there are processors, and
prints every warning; exits 1 when there is any. The build's precompiled
header is taken out of each command: it is GCC's, which clang cannot read,
and a file must stand on its own includes anyway.

A clean file is remembered under HALVEX_TIDY_CACHE (default
~/.cache/halvex/clang-tidy) by a digest of what clang-tidy would read: the
file after the preprocessor (every header it includes, with the macros in
force), the command's flags, .clang-tidy and the clang-tidy version. A file
whose digest is remembered is not checked again; any change to it, to a
header it includes or to the configuration checks it anew. A file with
warnings is never remembered.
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

PCH_FLAGS = re.compile(
    r"(-Winvalid-pch|-include \S*cmake_pch\.hxx|-Xclang -include-pch -Xclang \S+"
    r"|-Xclang -include -Xclang \S*cmake_pch\.hxx)")
WARNING = re.compile(r"(warning|error):")


def tidy_version():
    out = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True)
    return out.stdout


def without_pch(command):
    return " ".join(PCH_FLAGS.sub(" ", command).split())


def preprocess(entry, command):
    """The translation unit as the compiler sees it, for the digest."""
    words = shlex.split(command)
    if "-o" in words:
        index = words.index("-o")
        del words[index:index + 2]
    if "-c" in words:
        words.remove("-c")
    words += ["-E", "-P", "-o", "-"]
    out = subprocess.run(words, cwd=entry["directory"], capture_output=True, check=False)
    if out.returncode != 0:
        return None
    return out.stdout


def digest(entry, command, config):
    text = preprocess(entry, command)
    if text is None:
        return None
    h = hashlib.sha256()
    for part in (config, command.encode(), text):
        h.update(hashlib.sha256(part).digest())
    return h.hexdigest()


def check(entry, command, config, cache, db):
    key = digest(entry, command, config)
    if key is not None and (cache / key).exists():
        return entry["file"], "", True
    out = subprocess.run(["clang-tidy", "-p", str(db), "--quiet", entry["file"]],
                         capture_output=True, text=True, check=False)
    report = out.stdout + out.stderr
    clean = out.returncode == 0 and not WARNING.search(report)
    if clean and key is not None:
        (cache / key).touch()
    return entry["file"], "" if clean else report, False


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build_dir, pattern = Path(sys.argv[1]).resolve(), re.compile(sys.argv[2])
    root = Path(__file__).resolve().parent.parent
    cache = Path(os.environ.get("HALVEX_TIDY_CACHE",
                                Path.home() / ".cache" / "halvex" / "clang-tidy")) / "clean"
    cache.mkdir(parents=True, exist_ok=True)
    config = (root / ".clang-tidy").read_bytes() + tidy_version().encode()

    entries = [e for e in json.loads((build_dir / "compile_commands.json").read_text())
               if pattern.search(e["file"])]
    for entry in entries:
        entry["command"] = without_pch(entry["command"])
    # clang-tidy reads the commands without the precompiled header from a
    # database of its own in the build directory.
    db = build_dir / "tidy"
    db.mkdir(exist_ok=True)
    (db / "compile_commands.json").write_text(json.dumps(entries))

    failed, reused = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        jobs = [pool.submit(check, e, e["command"], config, cache, db) for e in entries]
        for job in concurrent.futures.as_completed(jobs):
            name, report, from_cache = job.result()
            reused += from_cache
            if report:
                failed.append((name, report))
    for name, report in sorted(failed):
        print(f"--- {name}\n{report}", end="" if report.endswith("\n") else "\n")
    print(f"tidy: {len(entries)} files, {reused} unchanged since a clean check, {len(failed)} with warnings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
