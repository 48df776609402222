#!/usr/bin/env python3
"""Time qz05 on the benchmark sources.

    run_bench.py [options] QZ05 SRCDIR

SRCDIR holds the sources written by gen_bench.py.  They are copied into a
scratch folder first, and qz05 runs there, so the listing, object and debug
files never land in the tree.  For each source and each option set the runner
prints the median wall time over --runs runs (process start included), source
lines per second (the lines of the main source and of every source include,
each line counted once although both passes read it: lines / median) and the
peak memory (maximum resident set size of the qz05 process).  Then it prints
the linearity figure of the no-listing runs and compares the 60,000-line
program with the targets. When valgrind is installed it also counts the
instructions of one run of every case under callgrind (a figure that does
not drift with the machine's load) and prints them per source line.

Timing uses hyperfine when it is installed (--timer auto), otherwise a loop of
posix_spawn + wait4 around time.perf_counter; the peak memory always comes from
wait4's resource usage of each run.  qz05 builds nothing here: give it a built
binary (make bench builds a Release one first).
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OPTION_SETS = [
    ("no listing", ["-q"]),
    ("-l", ["-q", "-l"]),
    ("-l -c -t -u -g -s1", ["-q", "-l", "-c", "-t", "-u", "-g", "-s1"]),
]
SOURCES = ["prog10k.a05", "prog20k.a05", "prog40k.a05", "prog60k.a05",
           "macros.a05", "includes.a05", "labels.a05"]
# Targets for the 60,000-line program, by option set: source lines per
# second, and instructions for the whole run (both passes, process start
# included) under callgrind.
TARGET_RATE = {"no listing": 10e6, "-l": 6e6, "-l -c -t -u -g -s1": 4e6}
TARGET_INSTRUCTIONS = {"no listing": 35e6, "-l": 50e6, "-l -c -t -u -g -s1": 65e6}
TARGET_RSS_MB = 5.0
REFS_RE = re.compile(r"I\s+refs:\s+([\d,]+)")

GNU_TIME = "/usr/bin/time"
INCLUDE_RE = re.compile(r'^[^;*\s]*\s+include\s+(["\'])(.*?)\1', re.IGNORECASE)
DATA_EXT = (".bin", ".s19", ".hex")


def count_lines(root, name, depth=0):
    """Lines of a source and, recursively, of the source files it includes
    (an include met twice counts twice, as the assembler reads it twice)."""
    with open(os.path.join(root, name), "rb") as f:
        data = f.read()
    data = data.split(b"\x1a", 1)[0]          # the assembler stops at 0x1A
    total = data.count(b"\n") + (0 if data.endswith(b"\n") or not data else 1)
    if depth >= 20:
        return total
    for raw in data.split(b"\n"):
        m = INCLUDE_RE.match(raw.decode("latin-1"))
        if m and not m.group(2).endswith(DATA_EXT):
            if os.path.isfile(os.path.join(root, m.group(2))):
                total += count_lines(root, m.group(2), depth + 1)
    return total


def spawn_wait(argv):
    """Run argv once with its output discarded; wall time and resource use."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 0),
                                           (os.POSIX_SPAWN_DUP2, null, 1),
                                           (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status, usage = os.wait4(pid, 0)
        t1 = time.perf_counter()
    finally:
        os.close(null)
    return t1 - t0, os.waitstatus_to_exitcode(status), usage


def time_internal(argv, runs, warmup):
    for _ in range(warmup):
        spawn_wait(argv)
    times = []
    for _ in range(runs):
        t, code, _ = spawn_wait(argv)
        if code != 0:
            raise RuntimeError("%s: exit %d during timing" % (" ".join(argv), code))
        times.append(t)
    return times


def time_hyperfine(hyperfine, argv, runs, warmup, scratch):
    out = os.path.join(scratch, "hyperfine.json")
    cmd = " ".join(argv)
    proc = subprocess.run([hyperfine, "-N", "--style", "none", "--runs", str(runs),
                           "--warmup", str(warmup), "--export-json", out, cmd],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise RuntimeError("hyperfine failed on %s:\n%s" % (cmd, proc.stderr.decode()))
    # its advice on outliers is left out: the median is what is reported
    with open(out) as f:
        return json.load(f)["results"][0]["times"]


def peak_rss_kb(argv, scratch):
    """Maximum resident set size of one run, in KB.

    wait4's figure for a child of this runner is useless: Linux folds the
    pre-exec memory of the forked (or vforked) child into it, that is, the
    runner's own size.  GNU time forks from a tiny process, so its %M is
    qz05's own peak.  Without it the wait4 figure is an upper bound."""
    if os.access(GNU_TIME, os.X_OK):
        out = os.path.join(scratch, "rss.txt")
        subprocess.run([GNU_TIME, "-f", "%M", "-o", out] + argv, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            return int(f.read().split()[-1])
    return spawn_wait(argv)[2].ru_maxrss


def check_run(argv):
    """One run whose output is kept: it must succeed and report no error."""
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = proc.stdout.decode("latin-1")
    if proc.returncode != 0:
        raise RuntimeError("%s: exit %d\n%s" % (" ".join(argv), proc.returncode, text[:2000]))


def count_instructions(valgrind, argv):
    """Instructions of one run under callgrind, or None."""
    proc = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = REFS_RE.search(proc.stderr.decode("latin-1"))
    return int(m.group(1).replace(",", "")) if m else None


def fmt_rate(r):
    return "%.2f M" % (r / 1e6)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("qz05", help="the assembler binary")
    ap.add_argument("srcdir", help="folder written by gen_bench.py")
    ap.add_argument("--runs", type=int, default=11, help="timed runs per case (default 11)")
    ap.add_argument("--warmup", type=int, default=2, help="untimed runs first (default 2)")
    ap.add_argument("--timer", choices=["auto", "hyperfine", "internal"], default="auto")
    ap.add_argument("--sources", metavar="A,B", help="subset of the sources (file names)")
    ap.add_argument("--sets", metavar="I,J",
                    help="subset of the option sets, by index: 0 no listing, 1 -l, 2 all")
    ap.add_argument("--pin", type=int, metavar="CPU",
                    help="run everything on this CPU (less noise)")
    ap.add_argument("--no-linearity", action="store_true",
                    help="skip the interleaved 10k/20k/60k runs")
    ap.add_argument("--json", metavar="FILE", help="also write the figures as JSON")
    ap.add_argument("--no-instructions", action="store_true",
                    help="skip the callgrind instruction counts (they need valgrind)")
    args = ap.parse_args()

    qz05 = os.path.abspath(args.qz05)
    if not os.access(qz05, os.X_OK):
        sys.exit("run_bench: %s is not an executable; build it first (make bench does)" % qz05)
    srcdir = os.path.abspath(args.srcdir)
    json_out = os.path.abspath(args.json) if args.json else None
    home = os.getcwd()
    hyperfine = shutil.which("hyperfine") if args.timer != "internal" else None
    if args.timer == "hyperfine" and not hyperfine:
        sys.exit("run_bench: hyperfine is not installed (apt-get install -y hyperfine)")
    if args.pin is not None:
        os.sched_setaffinity(0, {args.pin})
    valgrind = None if args.no_instructions else shutil.which("valgrind")

    sources = (args.sources.split(",") if args.sources else
               [s for s in SOURCES if os.path.isfile(os.path.join(srcdir, s))])
    sets = [OPTION_SETS[int(i)] for i in args.sets.split(",")] if args.sets else OPTION_SETS
    results = []
    with tempfile.TemporaryDirectory(prefix="qz05-bench-") as scratch:
        work = os.path.join(scratch, "src")
        shutil.copytree(srcdir, work)
        os.chdir(work)
        print("qz05: %s" % qz05)
        print("timer: %s, %d runs after %d warm-up runs, median wall time"
              % ("hyperfine -N" if hyperfine else "posix_spawn/wait4", args.runs, args.warmup))
        print("peak memory: %s" % ("GNU time %M" if os.access(GNU_TIME, os.X_OK) else
                                   "wait4 ru_maxrss (an upper bound: includes the runner)"))
        print("scratch folder: %s (removed at the end)" % scratch)
        print()
        print("instructions: %s" % ("callgrind, one run per case" if valgrind else
                                    "not counted (valgrind is not installed)"))
        print("%-14s %-20s %8s %10s %9s %14s %9s %12s %8s" % (
            "source", "options", "lines", "median ms", "min ms", "lines/s", "peak MB",
            "instructions", "per line"))
        for src in sources:
            lines = count_lines(work, src)
            for label, opts in sets:
                argv = [qz05] + opts + [src]
                check_run(argv)
                if hyperfine:
                    times = time_hyperfine(hyperfine, argv, args.runs, args.warmup, scratch)
                else:
                    times = time_internal(argv, args.runs, args.warmup)
                rss = max(peak_rss_kb(argv, scratch) for _ in range(3)) / 1024.0
                med = statistics.median(times)
                instructions = count_instructions(valgrind, argv) if valgrind else None
                r = {"source": src, "options": label, "argv": opts, "lines": lines,
                     "median_s": med, "min_s": min(times), "rate": lines / med,
                     "peak_mb": rss, "times": times, "instructions": instructions}
                results.append(r)
                print("%-14s %-20s %8d %10.3f %9.3f %14s %9.2f %12s %8s" % (
                    src, label, lines, med * 1e3, min(times) * 1e3,
                    fmt_rate(r["rate"]), rss,
                    "{:,}".format(instructions) if instructions else "-",
                    "%.0f" % (instructions / lines) if instructions else "-"), flush=True)

        # The linearity figure subtracts medians that differ by a few ms, so
        # a drift of the machine's speed between the cases above would blur
        # it: time the three sizes again in interleaved rounds.
        print()
        lin = None
        trio = ["prog%dk.a05" % k for k in (10, 20, 60)]
        if not args.no_linearity and all(os.path.isfile(os.path.join(work, f)) for f in trio):
            rounds = max(args.runs, 21)
            t = {f: [] for f in trio}
            for f in trio:
                for _ in range(args.warmup):
                    spawn_wait([qz05, "-q", f])
            for _ in range(rounds):
                for f in trio:
                    dt, code, _ = spawn_wait([qz05, "-q", f])
                    if code != 0:
                        raise RuntimeError("%s: exit %d" % (f, code))
                    t[f].append(dt)
            t10, t20, t60 = (statistics.median(t[f]) for f in trio)
            a = (t60 - t10) / 50000
            b = (t20 - t10) / 10000
            lin = {"rounds": rounds, "median_s": [t10, t20, t60],
                   "per_line_10k_60k_ns": a * 1e9, "per_line_10k_20k_ns": b * 1e9,
                   "ratio": a / b if b > 0 else None}
            print("linearity, no listing (%d interleaved rounds; medians %.3f, %.3f, %.3f ms):"
                  % (rounds, t10 * 1e3, t20 * 1e3, t60 * 1e3))
            print("  (t60k - t10k) / 50,000 = %.1f ns/line, (t20k - t10k) / 10,000 = %.1f ns/line,"
                  " ratio %s (target: within 20 %%)"
                  % (a * 1e9, b * 1e9, "%.3f" % (a / b) if b > 0 else "n/a"))
        os.chdir(home)

    if any(r["source"] == "prog60k.a05" for r in results):
        print("targets for prog60k.a05:")
        for r in results:
            if r["source"] != "prog60k.a05":
                continue
            want = TARGET_RATE[r["options"]]
            verdict = "meets" if r["rate"] >= want else "short by %.1fx" % (want / r["rate"])
            print("  %-20s %s lines/s (target %s: %s), peak %.2f MB (target < %.0f MB: %s)"
                  % (r["options"], fmt_rate(r["rate"]), fmt_rate(want), verdict, r["peak_mb"],
                     TARGET_RSS_MB, "meets" if r["peak_mb"] < TARGET_RSS_MB else "over"))
            if r["instructions"]:
                limit = TARGET_INSTRUCTIONS[r["options"]]
                print("  %-20s %.1fM instructions (target at most %.0fM: %s)"
                      % ("", r["instructions"] / 1e6, limit / 1e6,
                         "meets" if r["instructions"] <= limit else
                         "over by %.2fx" % (r["instructions"] / limit)))
    worst = max(results, key=lambda r: r["peak_mb"]) if results else None
    if worst:
        print("largest peak memory: %.2f MB (%s, %s)" % (worst["peak_mb"], worst["source"],
                                                       worst["options"]))
    if json_out:
        with open(json_out, "w") as f:
            json.dump({"qz05": qz05, "results": results, "linearity": lin}, f, indent=1)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        sys.exit("run_bench: %s" % e)
