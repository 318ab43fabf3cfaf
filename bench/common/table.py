#!/usr/bin/env python3
"""table.py <results> <floor row> <first column title> [row...]: the benchmark table.

<results> holds one timed run a line, tab-separated: group, row, round, microseconds. Every
round runs each row once, interleaved. A row's figure is its median time as a multiple of
the floor's median time in the same group, with the range of its runs (fastest–slowest)
as multiples of that same floor median beside it, and its own median in milliseconds. Groups
become columns, in the order they first appear; rows come in the order named (the floor
first when none are named), then any others in their first order.
"""
import statistics
import sys


def load(path):
    runs = {}
    groups, rows = [], []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 4:
                continue
            group, row, round_, micro = parts[0], parts[1], parts[2], float(parts[3])
            if group not in groups:
                groups.append(group)
            if row not in rows:
                rows.append(row)
            runs[(group, row, round_)] = micro
    return runs, groups, rows


def times_of(runs, group, row):
    return [micro for (g, r, _round), micro in runs.items() if g == group and r == row]


def cell(runs, group, row, floor):
    times, floor_times = times_of(runs, group, row), times_of(runs, group, floor)
    if not times or not floor_times:
        return "–"
    base = statistics.median(floor_times)
    ms = statistics.median(times) / 1000
    shown_ms = f"{ms:.0f} ms" if ms >= 10 else f"{ms:.1f} ms"
    if row == floor:
        return f"1.00 ({min(times) / base:.2f}–{max(times) / base:.2f}; {shown_ms})"
    return f"{statistics.median(times) / base:.2f} ({min(times) / base:.2f}–{max(times) / base:.2f}; {shown_ms})"


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: table.py <results> <floor row> <first column title> [row...]")
    runs, groups, seen = load(sys.argv[1])
    floor, title = sys.argv[2], sys.argv[3]
    named = sys.argv[4:] or [floor]
    rows = [r for r in named if r in seen] + [r for r in seen if r not in named]
    counts = {}
    for (g, r, _round) in runs:
        counts[(g, r)] = counts.get((g, r), 0) + 1
    print(f"| {title} | " + " | ".join(groups) + " |")
    print("|---|" + "---|" * len(groups))
    for row in rows:
        print(f"| {row} | " + " | ".join(cell(runs, g, row, floor) for g in groups) + " |")
    runs_per_row = sorted(set(counts.values()))
    print()
    print("Each cell: median time as a multiple of the floor's median (fastest–slowest run, in the same",
          "multiples; median time). Runs per row:", ", ".join(str(n) for n in runs_per_row) + ".")


if __name__ == "__main__":
    main()
