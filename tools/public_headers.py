#!/usr/bin/env python3
"""Compiles the public headers the way programs include them.

Every header of the include folder (the function list excepted: it is a list
that cvn_xel.h reads, not a header) must compile without a warning under
-Wall -Wextra -pedantic, as C11 and as C++17, alone and together in either
order, before and after the standard headers a numeric program includes first
(<complex.h>, <tgmath.h>, <complex>, and every standard C header).  A header
must also not use a standard macro's name for a macro, a macro argument or a
parameter of its own: such a name compiles until a program includes the
standard header that defines it.

  public_headers.py --cc CC --cxx CXX --include DIR --work DIR
"""
import argparse
import concurrent.futures
import glob
import itertools
import os
import re
import subprocess
import sys

# The C standard headers (C11), each behind __has_include where a C library may
# lack it.
C_STANDARD = ["assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h",
              "inttypes.h", "iso646.h", "limits.h", "locale.h", "math.h", "setjmp.h",
              "signal.h", "stdalign.h", "stdarg.h", "stdbool.h", "stddef.h", "stdint.h",
              "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h", "tgmath.h", "time.h",
              "wchar.h", "wctype.h"]
C_OPTIONAL = ["stdatomic.h", "threads.h", "uchar.h"]
# The C++ headers whose macros a C++ program sees (the C library's through
# the <c...> forms, with the C forms that C++ also offers).
CXX_STANDARD = ["complex", "cmath", "cstdlib", "cstdio", "cerrno", "cassert", "cstdint",
                "cinttypes", "cstring", "ctime", "csignal", "csetjmp", "cstdarg", "cfenv",
                "climits", "cfloat", "clocale", "cwchar", "cwctype", "cctype", "math.h",
                "stdlib.h"]


def includes(names):
    return "".join("#include <%s>\n" % n for n in names)


def c_everything():
    text = includes(C_STANDARD)
    for n in C_OPTIONAL:
        text += "#if __has_include(<%s>)\n#include <%s>\n#endif\n" % (n, n)
    return text


def compile_unit(compiler, std, include, work, name, text, extra=()):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    cmd = [compiler, "-std=" + std, "-Wall", "-Wextra", "-pedantic", "-Werror",
           "-fsyntax-only", "-I", include] + list(extra) + [path]
    run = subprocess.run(cmd, capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def standard_macros(compiler, std, include, work, name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    run = subprocess.run([compiler, "-std=" + std, "-dM", "-E", path],
                         capture_output=True, text=True, check=True)
    return {m.group(1) for m in re.finditer(r"^#define ([A-Za-z_]\w*)", run.stdout, re.M)}


def own_names(header):
    """The names a header gives things itself: the macros it defines, their
    parameters, the arguments its macros pass on, and parameter names (any
    identifier directly before a comma or a closing parenthesis that is not
    the second operand of a paste), comments and strings left out."""
    with open(header) as f:
        text = f.read()
    text = re.sub(r'/\*.*?\*/|//[^\n]*|"(?:\\.|[^"\\])*"', " ", text, flags=re.S)
    names = set(re.findall(r"^\s*#\s*define\s+([A-Za-z_]\w*)", text, re.M))
    names |= set(re.findall(r"(?<![#\w])([A-Za-z_]\w*)\s*(?=[,)])", text))
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cc", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--include", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)

    headers = sorted(os.path.basename(h) for h in glob.glob(os.path.join(args.include, "*.h")))
    headers = [h for h in headers if h != "cvn_xel_functions.h"]
    if not headers:
        print("no public header in", args.include)
        return 1
    ours = lambda order: "".join('#include "%s"\n' % h for h in order)
    orders = [[h] for h in headers] + [headers, headers[::-1]]

    languages = [
        ("c", args.cc, "c11", [("complex.h", includes(["complex.h"])),
                               ("tgmath.h", includes(["tgmath.h"])),
                               ("every standard header", c_everything())]),
        ("cpp", args.cxx, "c++17", [("<complex>", includes(["complex"])),
                                    ("the C++ headers", includes(CXX_STANDARD))]),
    ]
    jobs = []
    for ext, compiler, std, preludes in languages:
        for (label, prelude), order, after in itertools.product(preludes, orders, (False, True)):
            text = (ours(order) + prelude) if after else (prelude + ours(order))
            text += "int main(void) { return 0; }\n" if ext == "c" else "int main() { return 0; }\n"
            name = "unit%03d.%s" % (len(jobs), ext)
            what = "%s, %s %s %s" % (std, ", ".join(order), "before" if after else "after", label)
            jobs.append((name, what, compiler, std, text))
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        runs = pool.map(lambda j: compile_unit(j[2], j[3], args.include, args.work, j[0], j[4]), jobs)
        for (name, what, *_), (rc, out) in zip(jobs, runs):
            if rc != 0 or out.strip():
                failures.append("%s (%s): exit %d\n%s" % (name, what, rc, out[:2000]))

    macros = standard_macros(args.cc, "c11", args.include, args.work, "std_macros.c", c_everything())
    macros |= standard_macros(args.cxx, "c++17", args.include, args.work, "std_macros.cpp",
                              includes(CXX_STANDARD))
    for h in headers:
        clash = sorted(n for n in own_names(os.path.join(args.include, h)) & macros
                       if not n.startswith("__"))
        if clash:
            failures.append("%s names things after standard macros: %s" % (h, ", ".join(clash)))

    for f in failures:
        print(f)
    print("%d translation units of %d headers; %d failures" % (len(jobs), len(headers), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
