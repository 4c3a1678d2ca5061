#!/usr/bin/env python3
"""The bytes of the streaming-quantile summary: the table of docs/performance.md.

The summary of one variable holds a piece per doubling of the stream.  Piece K
takes N_K = F(K + 2) - F(K + 1) observations, F(j) = trunc((2^j - 1) / eps)
in the element type, and keeps Lv + 1 levels of b + 1 slots, each a value and
two 64-bit rank bounds, with b = trunc(log2(eps N_K) / eps) (at least 2) and
Lv = trunc(log2(eps N_K) + 2), plus one 64-bit flag a level.  A piece is made
when its first observation arrives, whole.  Around the pieces: the summary's
64-byte header, a 40-byte record per variable and a 72-byte record per piece.

    tools/stream_memory.py --bench build/bin/bench_avx2 [--bench build/bin/bench_cmpt]
        runs the memory cases of bench/stream_quantiles.cpp (the host's byte
        count), fails unless every figure is the one above, and rewrites the
        block between
            <!-- stream quantile memory: begin -->  and  <!-- stream quantile memory: end -->
        of the page from the measured figures
    tools/stream_memory.py --check
        exit 1 if the block is not what the figures above give (the test
        docs_stream_memory)
"""
import json
import math
import os
import struct
import subprocess
import sys
import textwrap
from fractions import Fraction

import written_page

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "docs", "performance.md")
BEGIN = "<!-- stream quantile memory: begin -->"
END = "<!-- stream quantile memory: end -->"
LOG2E = 1.4426950408889634
ACCURACIES = ("1e-2", "1e-3", "1e-4", "1e-5")
POWERS = ("1e4", "1e5", "1e6", "1e7", "1e8")
EXACT_POWERS = POWERS[:4]  # the exact quantiles of 10^8 values would need 1.6 GB at once
TYPES = (("double", 8), ("float", 4))
HEADER, VAR_RECORD, PIECE_RECORD = 64, 40, 72


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def piece_shape(K, eps_text, size, fused):
    """(N_K, b, Lv) of piece K in the element type of `size` bytes; `fused`:
    the AVX2 build's Lv of doubles, one fused multiply-add."""
    if size == 8:
        eps = float(eps_text)
        r = 1.0 / eps
        F = lambda j: int(((1 << j) - 1) * r)
        N = F(K + 2) - F(K + 1)
        lam = math.log(eps * N)
        g = lam * LOG2E
        b = int(r * g)
        if fused:
            lv = int(float(Fraction(lam) * Fraction(LOG2E) + 2))
        else:
            lv = int(g + 2.0)
    else:
        eps = f32(float(eps_text))
        r = f32(1.0 / eps)
        F = lambda j: int(f32(f32(float((1 << j) - 1)) * r))
        N = F(K + 2) - F(K + 1)
        lam = math.log(eps * N)
        g = f32(lam * LOG2E)
        b = int(f32(r * g))
        lv = int(f32(g + 2.0))
    return N, max(b, 2), max(lv, 1)


def piece_bytes(b, lv, size):
    slots = (lv + 1) * (b + 1)
    return 8 * (lv + 1) + (slots * size + 7) // 8 * 8 + 16 * slots


def summary_bytes(N, eps_text, size, fused):
    """The bytes one variable's summary holds after N observations."""
    total, start, K = HEADER + VAR_RECORD, 0, 0
    while start < N:
        n_k, b, lv = piece_shape(K, eps_text, size, fused)
        total += PIECE_RECORD + piece_bytes(b, lv, size)
        start += n_k
        K += 1
    return total


def larger_than_the_data_until(eps_text, size, fused):
    """The last N at which the summary holds at least the N values' bytes."""
    last, start, K = 0, 0, 0
    while True:
        n_k, _, _ = piece_shape(K, eps_text, size, fused)
        held = summary_bytes(start + 1, eps_text, size, fused)
        if held >= (start + 1) * size:
            last = min(start + n_k, held // size)
        elif start * size > 100 * held:
            return last
        start += n_k
        K += 1


def mb(x):
    """Bytes in MB of 10^6, three significant digits (whole ones from 100)."""
    v = x / 1e6
    return f"{v:#.3g}" if v < 99.95 else f"{v:,.0f}"


def rounded(n):
    """n to two significant digits, as a power-of-ten product."""
    e = int(math.floor(math.log10(n)))
    m = n / 10**e
    if round(m, 1) >= 10:
        m, e = m / 10, e + 1
    return f"{m:.1f} · 10^{e}"


def estimate_work(N, eps_text, size, fused):
    """The bytes of the work area of a call that writes the estimates: two
    lists of S entries (a value and two ranks), S the entries held, level 0's
    fill and h = b/2 for every occupied level (a binary counter of the
    level-0 blocks the piece has taken)."""
    S, start, K = 0, 0, 0
    while start < N:
        n_k, b, lv = piece_shape(K, eps_text, size, fused)
        taken = min(n_k, N - start)
        assert (taken // b).bit_length() <= lv, "a piece's levels overflow"
        S += taken % b + (b // 2) * bin(taken // b).count("1")
        start += n_k
        K += 1
    return 2 * S * (size + 16)


def formula_figures(fused):
    summary, exact = {}, {}
    for name, size in TYPES:
        for eps in ACCURACIES:
            for p in POWERS:
                held = summary_bytes(int(float(p)), eps, size, fused)
                summary[(name, eps, p)] = (held, held + estimate_work(int(float(p)), eps, size, fused))
        for p in EXACT_POWERS:
            exact[(name, p)] = int(float(p)) * size + 8
    return summary, exact


def paragraph(text):
    return textwrap.fill(text, width=78, break_long_words=False, break_on_hyphens=False)


def block(figures, same_in_both):
    """What lies between the page's markers, from figures = (summary, exact):
    summary[(type, eps, power)] = (held between calls, peak of an estimating
    call), exact[(type, power)] = the exact quantiles' peak."""
    summary, exact = figures
    out = [""]
    out.append(paragraph(
        "The bytes of one variable's summary in MB of 10^6 bytes, between calls and, in brackets, "
        "at the peak of a call that then writes the estimates (the summary and the call's work "
        "area), "
        + ("the same in both builds" if same_in_both else "in the AVX2 build")
        + ": the host's count in `bench/stream_quantiles.cpp` (a stream of uniform values in "
        "blocks of 10^4). `tools/stream_memory.py --bench build/bin/bench_avx2 --bench "
        "build/bin/bench_cmpt` writes the table and fails unless every count is, to the byte, "
        "what the summary's layout ([the reference](stats.md#streaming-quantiles)) gives:") + "\n")
    out.append("| eps | type | " + " | ".join(f"N = 10^{p[-1]}" for p in POWERS) + " |")
    out.append("|---|---|" + "---|" * len(POWERS))
    for eps in ACCURACIES:
        for name, _ in TYPES:
            cells = [f"{mb(summary[(name, eps, p)][0])} ({mb(summary[(name, eps, p)][1])})" for p in POWERS]
            out.append(f"| {eps} | {name} | " + " | ".join(cells) + " |")
    for name, size in TYPES:
        out.append(f"| the data | {name}s | " + " | ".join(mb(int(float(p)) * size) for p in POWERS) + " |")
    out.append("")
    plain = all(exact[(name, p)] == int(float(p)) * size + 8 for name, size in TYPES for p in EXACT_POWERS)
    works = "N · 8 + 8 bytes for doubles and N · 4 + 8 for floats" if plain else "; ".join(
        f"{exact[(name, p)]:,} bytes for 10^{p[-1]} {name}s" for name, size in TYPES for p in EXACT_POWERS)
    crossings = []
    for eps in ACCURACIES:
        parts = [f"{rounded(larger_than_the_data_until(eps, size, True))} {name}s" for name, size in TYPES]
        crossings.append(f"at eps = {eps} until N = {parts[0]} ({parts[1]})")
    out.append(paragraph(
        "The summary holds more bytes than the values of the stream themselves "
        + ", ".join(crossings) + ". The exact quantiles (`_qstdSSQuantiles`, `QST_SS_ALG_DIRECT`) "
        "need the data in memory and, for the call, a work area of their size (the host counted "
        + works + f" at N = 10^4 to 10^{EXACT_POWERS[-1][-1]}): below those lengths, when the "
        "data fit in memory, they are the cheaper call in memory."))
    out.append("")
    return "\n" + "\n".join(out) + "\n"


def measured(bench):
    cmd = [bench, "--benchmark_filter=^stream_quantiles_memory/", "--benchmark_format=json"]
    report = json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
    summary, exact = {}, {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        parts = b["run_name"].split("/")
        name, case = parts[1], parts[2]
        if case == "exact":
            for p in POWERS:
                if f"exact_{p}" in b:
                    exact[(name, p)] = int(b[f"exact_{p}"])
            continue
        eps = case[len("eps_"):]
        for p in POWERS:
            summary[(name, eps, p)] = (int(b[f"summary_{p}"]), int(b[f"estimate_{p}"]))
    return summary, exact


def main():
    args = sys.argv[1:]
    benches = [args[i + 1] for i, a in enumerate(args) if a == "--bench"]
    check = "--check" in args
    if check == bool(benches) or len(args) != (1 if check else 2 * len(benches)):
        sys.exit(__doc__)
    expected = formula_figures(True)
    same = expected == formula_figures(False)
    if benches:
        for bench in benches:
            fused = "cmpt" not in os.path.basename(bench)
            got, want = measured(bench), formula_figures(fused)
            bad = [(k, got[0].get(k), v) for k, v in want[0].items() if got[0].get(k) != v]
            bad += [(k, got[1].get(k), v) for k, v in want[1].items() if got[1].get(k) != v]
            if bad:
                for k, g, w in bad:
                    print(f"{bench} {k}: measured {g}, the formula gives {w}")
                return 1
        expected = got if len(benches) == 1 else expected
    return written_page.update(PAGE, written_page.with_section(PAGE, BEGIN, END, block(expected, same)),
                               "tools/stream_memory.py --bench ...", check)

if __name__ == "__main__":
    sys.exit(main())
