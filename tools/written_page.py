"""Writes a documentation page that a tool makes, or checks that it is current.

    written_page.update(path, text, tool)   # from the tool's main()
    text = written_page.with_section(path, begin, end, inner)

With --check on the tool's command line nothing is written: the result is 1
when the page differs from what the tool would write, 0 when it agrees."""
import argparse
import os


def update(path, text, tool, check=None):
    """`check`: whether to check rather than write, when the tool reads its
    own command line (otherwise --check is the only argument taken)."""
    if check is None:
        ap = argparse.ArgumentParser()
        ap.add_argument("--check", action="store_true")
        check = ap.parse_args().check
    if check:
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        if current != text:
            print(f"{path} is out of date; run {tool}")
            return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


def with_section(path, begin, end, inner):
    """The text of the page at `path` with what lies between its markers
    `begin` and `end` replaced by `inner`; exits when a marker is missing."""
    text = open(path, encoding="utf-8").read()
    start, stop = text.find(begin), text.find(end)
    if start < 0 or stop < start:
        raise SystemExit(f"{path}: the markers {begin} and {end} are missing")
    return text[:start + len(begin)] + inner + text[stop:]
