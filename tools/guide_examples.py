#!/usr/bin/env python3
"""Compiles and runs the worked examples of the documentation.

Every example in the given pages (the README, the guide and the reference
pages) is a whole C program in a fenced block introduced
by a marker line:

    <!-- example: name -->
    ```c
    ...
    ```

Each one is written to a folder of this process's own, compiled against the
public headers under the strict standards (-std=c11 with the C compiler and
-std=c++17 with the C++ compiler, -Wall -Wextra -pedantic -Werror), linked
with the given libraries, and both programs are run with CVN_CORE_BUILD set
to the build; each must exit with status 0 (the examples check their own
results).  So an example that leans on a compiler's extensions (M_PI, a
POSIX routine without its feature macro, a void pointer assigned without a
cast) fails.  Where clang is installed (tools/setup installs it), each
example is also built, not run, with clang and clang++ under the same
warnings and flags (the sanitizer's left out: its runtime is the other
compiler's), since the two compilers warn about different things.  The
folder is removed at the end.

    guide_examples.py --guide docs/guide.md [--guide docs/rng.md ...] --build avx2 --cc cc \
        --cxx c++ --include include --flag=-O2 --link lib1.so --link lib2.so
"""
import argparse
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- example: ([a-z0-9_]+) -->\n```c\n(.*?)^```$", re.M | re.S)


def examples(text, page):
    found = MARKER.findall(text)
    names = [name for name, _ in found]
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        sys.exit(page + ": examples named twice: " + ", ".join(duplicates))
    # A marker that does not introduce a C block is a mistake in the page.
    if len(found) != text.count("<!-- example:"):
        sys.exit(page + ": an example marker is not followed by a ```c block")
    return found


def can_run_avx2():
    try:
        with open("/proc/cpuinfo") as f:
            flags = next((line for line in f if line.startswith("flags")), "").split()
    except OSError:
        return True
    return "avx2" in flags and "fma" in flags


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--guide", action="append", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--cc", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--include", required=True)
    ap.add_argument("--flag", action="append", default=[])
    ap.add_argument("--link", action="append", default=[])
    args = ap.parse_args()

    if args.build == "avx2" and not can_run_avx2():
        print("skipped: this processor cannot run the AVX2 build")
        return 0
    found = []
    for page in args.guide:
        with open(page, encoding="utf-8") as f:
            found += examples(f.read(), page)
    if not any(name for name, _ in found):
        sys.exit("no examples found in " + ", ".join(args.guide))
    names = [name for name, _ in found]
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        sys.exit("examples named twice across the pages: " + ", ".join(duplicates))

    # The compilers: each language's given one, whose programs run, and
    # clang's, whose programs are only built.
    compilers = [("C", args.cc, "c11", ".c", True), ("C++", args.cxx, "c++17", ".cpp", True)]
    clang, clangxx = shutil.which("clang"), shutil.which("clang++")
    if clang and clangxx:
        compilers += [("C, clang", clang, "c11", ".c", False), ("C++, clang", clangxx, "c++17", ".cpp", False)]
    else:
        print("note: clang is not installed; the examples are not built with it")

    rpath = sorted({os.path.dirname(os.path.abspath(lib)) for lib in args.link})
    env = dict(os.environ, CVN_CORE_BUILD=args.build)
    work = tempfile.mkdtemp(prefix="cvn_guide_")
    failed = []
    try:
        for (name, code), (language, compiler, std, suffix, run) in itertools.product(found, compilers):
            label = f"{name} ({language})"
            source = os.path.join(work, name + suffix)
            program = os.path.join(work, name + suffix.replace(".", "_") + ("" if run else "_clang"))
            with open(source, "w", encoding="utf-8") as f:
                f.write(code)
            flags = args.flag if run else [f for f in args.flag if "sanitize" not in f]
            command = ([compiler, "-std=" + std, "-Wall", "-Wextra", "-pedantic", "-Werror",
                        "-I", args.include] + flags + ["-o", program, source] + args.link
                       + ["-Wl,-rpath," + d for d in rpath] + ["-lm", "-lpthread"])
            built = subprocess.run(command, capture_output=True, text=True)
            if built.returncode != 0:
                failed.append(label)
                print(f"{label}: does not compile\n{built.stdout}{built.stderr}")
                continue
            if not run:
                print(f"ok: {label}, built")
                continue
            try:
                ran = subprocess.run([program], capture_output=True, text=True, env=env, cwd=work,
                                     timeout=300)
            except subprocess.TimeoutExpired:
                failed.append(label)
                print(f"{label}: still running after 300 s")
                continue
            if ran.returncode != 0:
                failed.append(label)
                print(f"{label}: exit status {ran.returncode}\n{ran.stdout}{ran.stderr}")
            else:
                print(f"ok: {label}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("failed: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
