#!/usr/bin/env python3
"""Writes docs/routines.md, the index of every routine the public headers
declare outside vector math (whose index is in docs/vecmath.md).

Each routine is listed under its header's section banner with the first
sentence of the comment that stands above it in the header, so the index says
nothing the headers do not.

    tools/routine_index.py            # rewrite docs/routines.md
    tools/routine_index.py --check    # exit 1 if docs/routines.md is out of date
"""
import os
import re
import sys

import written_page

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "docs", "routines.md")
HEADERS = [
    ("cvn_rng.h", "random numbers", "rng.md"),
    ("cvn_stats.h", "summary statistics", "stats.md"),
    ("cvn_df.h", "data fitting", "fitting.md"),
    ("cvn_core.h", "the host library", None),
]
DECL = re.compile(r"^[A-Za-z_][\w \*]*?\b((?:__|_)?(?:qst|cvn_df_kernel_|cvn_core_)\w*)\s*\(")
BANNER = re.compile(r"^/\* -{8,}")


def first_sentence(comment):
    """The comment's first sentence: up to the first full stop that ends a word
    (not an ellipsis, not "e.g." or "i.e.") and is followed by a blank or the end."""
    text = " ".join(comment.split())
    for m in re.finditer(r"(?<=[^.\s])\.(?=\s|$)", text):
        before = text[:m.start()]
        if re.search(r"\b(e\.g|i\.e|cf|vs)$", before):
            continue
        return before + "."
    return text.rstrip(":;") + "." if text else ""


def stem(name):
    """The name without its precision letter (s, d, i)."""
    return re.sub(r"(qst|cvn_df_kernel_)[sdi](?=[A-Z])", r"\1", name)


def parse(path):
    """Returns (section, name, summary) in header order."""
    lines = open(path, encoding="utf-8").read().split("\n")
    section = "General"
    comment = ""
    owner = None
    i = 0
    out = []

    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("/*"):
            block = [line]
            while "*/" not in lines[i]:
                i += 1
                block.append(lines[i])
            body = [re.sub(r"^\s*/?\*+/?\s?", "", b).replace("*/", "").strip() for b in block]
            body = [b for b in body if b and not set(b) <= set("-*/ ")]
            if BANNER.match(line):
                section = body[0].rstrip(".") if body else section
                comment = " ".join(body[1:])
            else:
                comment = " ".join(body)
            owner = None
            i += 1
            continue
        m = DECL.match(line)
        if m and not line.startswith("#") and not line.startswith("typedef"):
            # A comment describes the declaration below it and that routine's
            # other precisions declared straight after it.
            name = m.group(1)
            if owner is None:
                owner = name
            summary = first_sentence(comment) if stem(name) == stem(owner) else ""
            out.append((section, name, summary))
        elif not line.strip():
            comment, owner = "", None
        i += 1
    return out


def link_text(heading):
    """A heading as link text: its own brackets ("the end of [a, b)") escaped."""
    return heading.replace("[", "\\[").replace("]", "\\]")


def anchor(heading):
    a = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return a.replace(" ", "-")


def mentions():
    """Where the documentation pages mention each name: name -> [(page, heading)]."""
    found = {}
    for page in sorted(os.listdir(os.path.join(ROOT, "docs"))):
        if not page.endswith(".md") or page == "routines.md":
            continue
        heading = ""
        fenced = False
        for line in open(os.path.join(ROOT, "docs", page), encoding="utf-8"):
            if line.startswith("```"):
                fenced = not fenced
            if line.startswith("#") and not fenced:
                heading = line.lstrip("#").strip()
                continue
            for name in set(re.findall(r"\b_*(?:qst|cvn_df_kernel_|cvn_core_)\w+", line)):
                places = found.setdefault(name, [])
                if (page, heading) not in places:
                    places.append((page, heading))
    return found


def page():
    out = ["# Routine index", "",
           "Every routine of the random-number, statistics, data-fitting and host headers,",
           "under its header's section, with the first sentence of its comment in the header",
           "(written from the headers by `tools/routine_index.py`; the test",
           "`docs_routine_index` checks it is current). The vector-math functions are",
           "indexed in [vecmath.md](vecmath.md#the-functions).", ""]
    where = mentions()
    for header, area, ref in HEADERS:
        out.append(f"## `{header}`: {area}")
        out.append("")
        if ref:
            out.append(f"Reference: [{ref}]({ref}).")
            out.append("")
        last = None
        for section, name, summary in parse(os.path.join(ROOT, "include", header)):
            if section != last:
                out += [f"### {section}", "", "| routine | in its header | explained in |",
                        "|---|---|---|"]
                last = section
            places = ", ".join(f"[{p[:-3]}: {link_text(h)}]({p}#{anchor(h)})" for p, h in where.get(name, [])[:3])
            summary = summary.replace("|", "\\|").replace("*", "\\*").replace("_", "\\_")
            out.append(f"| `{name}` | {summary or '—'} | {places or '—'} |")
        out.append("")
    return "\n".join(out).replace("\n\n\n", "\n\n")


def main():
    text = page()
    # Sections end with a blank line before the next table heading.
    text = re.sub(r"(\|\n)(### )", r"\1\n\2", text).rstrip("\n") + "\n"
    return written_page.update(PAGE, text, "tools/routine_index.py")


if __name__ == "__main__":
    sys.exit(main())
