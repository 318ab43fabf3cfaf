#!/usr/bin/env python3
"""phases.py <runs.tsv> <events.tsv> [--baseline]: the breakdown benchmark's tables.

runs.tsv, one run a line: group, row, round, traced (0/1), benchtime's -qpc line ("<us> <exit
code> <tree> <start> <end> <frequency> <tree end>") and the run's trace file ("-" when plain).
events.tsv: watch.py's marks. Every mark is on Wine's performance counter clock; the trace's
millisecond stamps on the same clock are taken at the middle of their millisecond.

A phase runs from one mark to the next; a run that lacks a mark counts for no phase that needs
it. Each phase: its median over the traced runs, and that median's share of the median traced
run. The totals and the time after the exit come from the plain runs: the trace slows what it
traces, and the interpreter and its batch file inherit it.
"""
import bisect
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import table  # noqa: E402  the other benchmarks' cells

TRACE = re.compile(r"^(\d+)\.(\d{3}):([0-9a-f]{4}):[0-9a-f]{4}:trace:(\w+):(.*)$")
SHORTCUT_TAGS = ("menu", "umenu", "desk", "udesk")
HALF_MS = 0.0005


class Events:
    def __init__(self, path):
        self.times, self.rows = [], []
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                parts = line.rstrip("\n").split("\t")
                if len(parts) != 4:
                    continue
                self.times.append(int(parts[0]) / 1e9)
                self.rows.append((parts[1], parts[2].replace("\\", "/"), set(parts[3].split("|"))))

    def between(self, start, end):
        low, high = bisect.bisect_left(self.times, start), bisect.bisect_right(self.times, end)
        return [(self.times[i],) + self.rows[i] for i in range(low, high)]


def first(events, after, test, before=float("inf")):
    for event in events:
        if after <= event[0] <= before and test(*event[1:]):
            return event[0]
    return None


def last(events, test, before):
    found = None
    for event in events:
        if event[0] <= before and test(*event[1:]):
            found = event[0]
    return found


class Trace:
    """What the traced program (the first process in the file) said, in seconds."""

    def __init__(self, path):
        self.lines = []
        pid = None
        try:
            with open(path, encoding="utf-8", errors="replace") as lines:
                for line in lines:
                    match = TRACE.match(line.rstrip("\r\n"))
                    if not match:
                        continue
                    pid = pid or match.group(3)
                    if match.group(3) == pid:
                        seconds = int(match.group(1)) + (int(match.group(2)) + 0.5) / 1000
                        self.lines.append((seconds, match.group(4), match.group(5)))
        except OSError:
            pass

    def mark(self, channel, text, after=0.0):
        for seconds, got_channel, message in self.lines:
            if got_channel == channel and text in message and seconds >= after:
                return seconds
        return None


class Run:
    def __init__(self, fields, events):
        self.group, self.row, self.round, self.traced = fields[0], fields[1], fields[2], fields[3] == "1"
        numbers = fields[4].split()
        self.micro = int(numbers[0])
        frequency = int(numbers[5])
        self.start, self.end, self.tree_end = (int(numbers[i]) / frequency for i in (3, 4, 6))
        self.events = events.between(self.start, self.tree_end + 0.05)
        self.trace = Trace(fields[5]) if self.traced else None
        self.marks = {"start": self.start, "end": self.end, "tree": self.tree_end}
        if self.trace:
            self.marks["entry"] = self.trace.mark("msvcrt", "__set_app_type")
            self.marks["switches"] = self.trace.mark("process", 'GetEnvironmentVariableW (L"sfxcmd"')
            self.marks["started"] = self.trace.mark("process", "CreateProcessInternalW started process")

    def between(self, a, b):
        ta, tb = self.marks.get(a), self.marks.get(b)
        # a trace stamp is known to its millisecond only: half of one either way is no disorder
        if ta is None or tb is None or tb < ta - HALF_MS:
            return None
        return max(0.0, tb - ta) * 1000

    def libraries(self, before):
        """The libraries mapped from the start until before, with the time of each, in order."""
        seen = {}
        for seconds, tag, path, flags in self.events:
            if seconds > before:
                break
            name = path.lower()
            if name == "mscoree.dll":
                continue  # the C runtime's exit(), not a library the program uses
            if tag == "sys" and "OPEN" in flags and name.endswith((".dll", ".drv", ".ocx")) and name not in seen:
                seen[name] = seconds
        return seen


def is_in_folder(path):
    return path.startswith("Kolvex/") and path not in ("Kolvex/Uninstall.exe", "Kolvex/Uninstall.lst")


def uninstall_marks(run):
    ev, m = run.events, run.marks
    after = m["entry"] - HALF_MS if m.get("entry") else m["start"]
    m["list"] = first(ev, after, lambda t, p, f: t == "drive" and p == "Kolvex/Uninstall.lst" and "OPEN" in f, m["end"])
    if m["list"] is not None:
        m["listed"] = first(ev, m["list"],
                            lambda t, p, f: t == "drive" and p == "Kolvex/Uninstall.lst" and "CLOSE_NOWRITE" in f, m["end"])
    if m.get("listed") is not None:
        m["batch"] = first(ev, m["listed"], lambda t, p, f: t == "temp", m["end"])
    if m.get("batch") is not None:
        m["passes"] = first(ev, m["listed"], lambda t, p, f: t == "drive" and is_in_folder(p), m["batch"]) or m["batch"]
        m["interpreter"] = first(ev, m["batch"], lambda t, p, f: t == "sys" and p.lower() == "cmd.exe" and "OPEN" in f,
                                 m["end"])
    m["deletes"] = first(ev, m["end"], lambda t, p, f: t == "drive" and p.startswith("Kolvex/") and "DELETE" in f)
    m["gone"] = first(ev, m["end"], lambda t, p, f: t == "drive" and p == "Kolvex" and ("DELETE" in f or "DELETE_SELF" in f))
    if m.get("interpreter") is not None and m.get("started") is not None and m["started"] < m["interpreter"]:
        m["started"] = None  # a process started before the interpreter's is not the interpreter
    crt_exit_mark(run, m.get("interpreter") or m["start"])


def crt_exit_mark(run, after):
    """Wine's C runtime maps mscoree.dll in exit(), to ask it about managed code: the end of the
    program's own work and the start of its teardown."""
    run.marks["exit"] = first(run.events, after,
                              lambda t, p, f: t == "sys" and p.lower() == "mscoree.dll" and "OPEN" in f, run.marks["end"])


def is_shortcut(tag, path, flags):
    return tag in SHORTCUT_TAGS and path.lower().endswith(".lnk")


def setup_marks(run):
    ev, m = run.events, run.marks
    m["links"] = first(ev, m["start"], lambda t, p, f: is_shortcut(t, p, f), m["end"])
    m["linked"] = last(ev, lambda t, p, f: is_shortcut(t, p, f) and "CLOSE_WRITE" in f, m["end"])
    crt_exit_mark(run, m.get("linked") or m["start"])


UNINSTALL_PHASES = [
    ("process start and DLL loading, until the program's entry", "start", "entry"),
    ("start-up, until `Uninstall.lst` is opened", "entry", "list"),
    ("the list read", "list", "listed"),
    ("integration taken back (the floor: what setup remembered, read), until the first listed entry", "listed", "passes"),
    ("passes over the list, until the batch file's folder", "passes", "batch"),
    ("batch file, until the interpreter is started", "batch", "interpreter"),
    ("interpreter start (`CreateProcessW`)", "interpreter", "started"),
    ("end of the run, until the C runtime's `exit()`", "started", "exit"),
    ("process teardown, until the process has ended", "exit", "end"),
]
UNINSTALL_TRACED_TOTAL = ("the run, traced (the sum)", "start", "end")
UNINSTALL_PLAIN = [
    ("plain: until `Uninstall.lst` is opened", "start", "list"),
    ("plain: from there until the interpreter is started", "list", "interpreter"),
    ("plain: from there until the process has ended", "interpreter", "end"),
    ("the run, plain: until the process has ended", "start", "end"),
    ("after the exit: until the batch file deletes its first file", "end", "deletes"),
    ("after the exit: until the installation folder is gone", "end", "gone"),
    ("the whole uninstall, until the folder is gone", "start", "gone"),
]
SETUP_PHASES = [
    ("process start and DLL loading, until the program's entry", "start", "entry"),
    ("start-up, until the installer's switches are read", "entry", "switches"),
    ("COM, options and the registry work, until the first shortcut", "switches", "links"),
    ("shortcuts", "links", "linked"),
    ("installed-programs entry, until the C runtime's `exit()`", "linked", "exit"),
    ("process teardown, until the process has ended", "exit", "end"),
]
FLOOR_SETUP_PHASES = [
    ("process start and DLL loading, until the program's entry", "start", "entry"),
    ("registry writes and files, until the first shortcut", "entry", "links"),
    ("shortcuts", "links", "linked"),
    ("until the C runtime's `exit()`", "linked", "exit"),
    ("process teardown, until the process has ended", "exit", "end"),
]
DIALOG_PHASES = [
    ("process start and DLL loading, until the program's entry", "start", "entry"),
    ("start-up and the setup dialog, until it appears", "entry", "end"),
]


def ms(value):
    return f"{value:.0f} ms" if value >= 10 else f"{value:.1f} ms"


def median_of(runs, a, b):
    values = [v for v in (r.between(a, b) for r in runs) if v is not None]
    return (statistics.median(values), len(values)) if values else (None, 0)


def breakdown_table(title, groups, phases, traced_total, plain_rows, traced, plain):
    print(f"| {title} | " + " | ".join(groups) + " |")
    print("|---|" + "---|" * len(groups))
    totals = {g: median_of(traced[g], *traced_total[1:])[0] for g in groups}
    for label, a, b in phases:
        cells = []
        for g in groups:
            value, _count = median_of(traced[g], a, b)
            total = totals[g]
            cells.append("–" if value is None else f"{ms(value)} ({100 * value / total:.0f} %)" if total else ms(value))
        print(f"| {label} | " + " | ".join(cells) + " |")
    cells = []
    for g in groups:
        cells.append("–" if totals[g] is None else f"{ms(totals[g])} (100 %)")
    print(f"| {traced_total[0]} | " + " | ".join(cells) + " |")
    for label, a, b in plain_rows:
        cells = []
        for g in groups:
            value, _count = median_of(plain[g], a, b)
            cells.append("–" if value is None else ms(value))
        print(f"| {label} | " + " | ".join(cells) + " |")
    counts = sorted({len(traced[g]) for g in groups} | {len(plain[g]) for g in groups if plain_rows})
    print()
    print("Each phase: its median over the traced runs in milliseconds (its share of the median traced run);",
          "the plain rows: medians of the untraced runs. Runs per row:", ", ".join(map(str, counts)) + ".")


def library_table(title, programs):
    """programs: (label, traced runs, the mark that ends the program's own loading)."""
    order = []
    when = {}
    for label, runs, until in programs:
        for run in runs:
            entry = run.marks.get("entry")
            for name, seconds in run.libraries(run.marks.get(until) or run.end).items():
                if name not in order:
                    order.append(name)
                phase = "at the start" if entry is not None and seconds <= entry else "later"
                when.setdefault((label, name), []).append((phase, (seconds - run.start) * 1000))
    if not order:
        return
    labels = [label for label, _runs, _until in programs]
    print(f"| {title} | " + " | ".join(labels) + " |")
    print("|---|" + "---|" * len(labels))
    for name in order:
        cells = []
        for label, runs, _until in programs:
            seen = when.get((label, name), [])
            if not seen:
                cells.append("–")
                continue
            phases = [phase for phase, _ms in seen]
            phase = max(set(phases), key=phases.count)
            at = statistics.median(t for p, t in seen if p == phase)
            share = "" if len(seen) == len(runs) else f", {len(seen)} of {len(runs)} runs"
            cells.append(f"{phase}" + ("" if phase == "at the start" else f", at {at:.0f} ms") + share)
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()
    print("A library counts as mapped when the Wine server opens its file for the program (inotify on",
          "the prefix's system folder); \"at the start\": before the program's entry; \"later\": at its",
          "first use, at the median time since the start. Left out: mscoree.dll, which Wine's C runtime",
          "maps in exit().")


def ratio_table(path, floor, title, named):
    runs, groups, seen = table.load(path)
    rows = [r for r in named if r in seen] + [r for r in seen if r not in named]
    print(f"| {title} | " + " | ".join(groups) + " |")
    print("|---|" + "---|" * len(groups))
    for row in rows:
        print(f"| {row} | " + " | ".join(table.cell(runs, g, row, floor) for g in groups) + " |")
    counts = {}
    for (g, r, _round) in runs:
        counts[(g, r)] = counts.get((g, r), 0) + 1
    print()
    print("Each cell: median time as a multiple of the floor's median (fastest–slowest run, in the same",
          "multiples; median time). Runs per row:", ", ".join(str(n) for n in sorted(set(counts.values()))) + ".")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: phases.py <runs.tsv> <events.tsv> [--baseline]")
    events = Events(sys.argv[2])
    runs = []
    with open(sys.argv[1], encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 6:
                runs.append(Run(fields, events))
    for run in runs:
        if run.group == "setup":
            setup_marks(run)
        elif run.row[0] in "UBF":
            uninstall_marks(run)
    folder = os.path.dirname(os.path.abspath(sys.argv[1]))

    groups = [g for g in dict.fromkeys(r.group for r in runs) if g != "setup"]

    def pick(row, traced, group=None):
        return [r for r in runs if r.row.split("-traced")[0] == row and r.traced == traced
                and (group is None or r.group == group)]

    programs = [("U", "`Uninstall.exe -s`"), ("F", "floor: `floor_uninstall.exe`, only the required work")]
    if any(r.row.startswith("B") for r in runs):
        programs.insert(1, ("B", "baseline `Uninstall.exe -s`"))
    for key, name in programs:
        breakdown_table(name, groups, UNINSTALL_PHASES, UNINSTALL_TRACED_TOTAL, UNINSTALL_PLAIN,
                        {g: pick(key, True, g) for g in groups}, {g: pick(key, False, g) for g in groups})
        print()
    for key, name in programs:
        gone = [(g, median_of(pick(key, False, g), "end", "gone")[0]) for g in groups]
        said = ", ".join(f"{value / 1000:.2f} s ({g})" for g, value in gone if value is not None)
        if said:
            print(f"{name}: the installation folder gone {said} after the process ended.  ")
    print()

    # Side by side: the fixed cost against the bare console program, the files against L.
    labels = {
        "console": "bare console program", "gui": "bare GUI program (user32 imported)",
        "F": "floor: only the required work, until it exits", "L": "L, the bare delete loop",
        "U": "`Uninstall.exe -s`, until it exits", "B": "baseline `Uninstall.exe -s`, until it exits",
        "nsis-inplace": "NSIS 64-bit uninstaller, nothing to delete, in place (`_?=`)",
        "nsis-copy": "NSIS 64-bit uninstaller, nothing to delete, with its copy to `%TEMP%` (until the copy ends)",
    }
    gone_labels = {"U": "`Uninstall.exe -s`, until its folder is gone",
                   "B": "baseline `Uninstall.exe -s`, until its folder is gone",
                   "F": "floor, until its folder is gone"}
    for name, wanted, floor in (("fixed", [groups[0]], labels["console"]), ("files", groups[1:], labels["L"])):
        path = os.path.join(folder, f"results-{name}.tsv")
        with open(path, "w", encoding="utf-8") as out:
            for run in runs:
                if run.group not in wanted or run.traced or run.group == "setup":
                    continue
                key = run.row
                micro = (run.tree_end - run.start) * 1e6 if key == "nsis-copy" else run.micro
                out.write(f"{run.group}\t{labels[key]}\t{run.round}\t{micro:.0f}\n")
                if key in gone_labels and run.marks.get("gone") is not None:
                    out.write(f"{run.group}\t{gone_labels[key]}\t{run.round}\t{(run.marks['gone'] - run.start) * 1e6:.0f}\n")
        if wanted:
            order = [labels[k] for k in ("console", "L", "gui", "F")] + [gone_labels["F"], labels["U"], gone_labels["U"],
                                                                       labels["B"], gone_labels["B"]]
            ratio_table(path, floor, "uninstall" if name == "fixed" else "uninstall with files", order)
            print()

    keys = [("U", "`Uninstall.exe -s`", "interpreter"), ("F", "floor", "interpreter")]
    if any(r.row.startswith("B") for r in runs):
        keys.insert(1, ("B", "baseline", "interpreter"))
    library_table(f"libraries mapped ({groups[0]})", [(label, pick(key, True, groups[0]), until)
                                                       for key, label, until in keys])
    print()

    setup_runs = [r for r in runs if r.group == "setup"]
    if not setup_runs:
        return

    def spick(row, traced):
        return [r for r in setup_runs if r.row.split("-traced")[0] == row and r.traced == traced]

    plain_total = [("the run, plain: until the process has ended", "start", "end")]
    setup_programs = [("setup", "`Uninstall.exe -setup`, silent", SETUP_PHASES),
                      ("floor", "setup floor: the same keys, values and shortcuts, made directly", FLOOR_SETUP_PHASES)]
    if any(r.row.startswith("base-setup") for r in setup_runs):
        setup_programs.insert(1, ("base-setup", "baseline `Uninstall.exe -setup`, silent", SETUP_PHASES))
    for key, name, phases in setup_programs:
        breakdown_table(name, ["time"], phases, ("the run, traced (the sum)", "start", "end"), plain_total,
                        {"time": spick(key, True)}, {"time": spick(key, False)})
        print()
    breakdown_table("`Uninstall.exe -setup`, interactive", ["time"], DIALOG_PHASES,
                    ("until the setup dialog appears, traced (the sum)", "start", "end"),
                    [("until the setup dialog appears, plain", "start", "end")],
                    {"time": spick("dialog", True)}, {"time": spick("dialog", False)})
    print()
    path = os.path.join(folder, "results-setup.tsv")
    setup_labels = {"setup": "`Uninstall.exe -setup`, silent (sfxcmd=`-s`)",
                    "base-setup": "baseline `Uninstall.exe -setup`, silent",
                    "floor": "floor: the same registry writes and shortcuts, made directly",
                    "dialog": "`Uninstall.exe -setup`, interactive: until the setup dialog appears",
                    "base-dialog": "baseline `Uninstall.exe -setup`, interactive: until the setup dialog appears",
                    "box": "floor: a program that shows a message box at once",
                    "styled-box": "the same message box with the product's manifest (visual styles, DPI, administrator)"}
    for table_name, keys_of, floor in (("silent setup", ("floor", "setup", "base-setup"), setup_labels["floor"]),
                                        ("first dialog", ("box", "styled-box", "dialog", "base-dialog"), setup_labels["box"]),
                                        ("first dialog, against the styled message box",
                                         ("styled-box", "dialog", "base-dialog"), setup_labels["styled-box"])):
        with open(path, "w", encoding="utf-8") as out:
            for run in setup_runs:
                if not run.traced and run.row in keys_of:
                    out.write(f"time\t{setup_labels[run.row]}\t{run.round}\t{run.micro}\n")
        ratio_table(path, floor, table_name, [setup_labels[k] for k in keys_of])
        print()
    columns = [("silent setup", spick("setup", True), "end")]
    if spick("base-setup", True):
        columns.append(("baseline", spick("base-setup", True), "end"))
    columns.append(("setup floor", spick("floor", True), "end"))
    library_table("libraries mapped (silent setup)", columns)


if __name__ == "__main__":
    main()
