#!/usr/bin/env python3
"""Writes the function index of docs/vecmath.md from include/cvn_xel_functions.h.

The index is the block between the two marker lines
    <!-- function index: begin -->  and  <!-- function index: end -->
of the page; everything else in the page is left as it is.

    tools/function_index.py            # rewrite the block
    tools/function_index.py --check    # exit 1 if the block is out of date
"""
import os
import re
import sys

import written_page

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "include", "cvn_xel_functions.h")
PAGE = os.path.join(ROOT, "docs", "vecmath.md")
BEGIN = "<!-- function index: begin -->"
END = "<!-- function index: end -->"
ROW = re.compile(r"^XEL_FUNCTION\((\w), *(\w+), *(\w+), *(\w+),")

# The argument list of each family, unit stride then strided (cvn_xel.h).
FAMILIES = {
    "ONE": ("(n, a, r)", "(n, a, inca, r, incr)"),
    "ORDER": ("(n, a, nu, r)", "(n, a, inca, nu, r, incr)"),
    "CIS": ("(n, a, r), real a", "(n, a, inca, r, incr)"),
    "TOREAL": ("(n, a, r), real r", "(n, a, inca, r, incr)"),
    "TWO": ("(n, a, b, r)", "(n, a, inca, b, incb, r, incr)"),
    "POWX": ("(n, a, b, r), scalar b", "(n, a, inca, b, r, incr)"),
    "TWORES": ("(n, a, r1, r2)", "(n, a, inca, r1, incr1, r2, incr2)"),
    "LINFRAC": ("(n, a, b, scalea, shifta, scaleb, shiftb, r)",
                "(n, a, inca, b, incb, scalea, shifta, scaleb, shiftb, r, incr)"),
    "PACK": ("(n, a, select, y)", None),
    "UNPACK": ("(n, a, y, select)", None),
}
SLOTS = {
    "K3": "LA, HA, EP: three kernels",
    "K1": "one kernel in every slot",
    "LAEP_HA": "LA and EP share a kernel",
    "LAHA_EP": "LA and HA share a kernel",
    "K1D": "one kernel in every slot",
}


def index_lines():
    rows = {}
    order = []
    with open(LIST, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if not m:
                continue
            t, name, family, kernels = m.groups()
            if name not in rows:
                rows[name] = {"types": [], "family": family, "kernels": set()}
                order.append(name)
            rows[name]["types"].append(t)
            rows[name]["kernels"].add(kernels)
    out = ["| function | types | arguments | strided form | AVX2 slots |", "|---|---|---|---|---|"]
    for name in order:
        r = rows[name]
        unit, strided = FAMILIES[r["family"]]
        names = ", ".join(f"`_xel{t}{name}`" for t in r["types"])
        slots = "; ".join(sorted(SLOTS[k] for k in r["kernels"]))
        out.append(f"| {name} | {names} | {unit} | "
                   f"{'`' + name + 'I` ' + strided if strided else 'none'} | {slots} |")
    return out


def main():
    new = written_page.with_section(PAGE, BEGIN, END, "\n" + "\n".join(index_lines()) + "\n")
    return written_page.update(PAGE, new, "tools/function_index.py")


if __name__ == "__main__":
    sys.exit(main())
