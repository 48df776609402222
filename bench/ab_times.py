#!/usr/bin/env python3
"""Compare the wall time of two or more qz05 builds, interleaved.

    ab_times.py [--runs 31] [--warmup 3] [--sets 0,1,2] [--sources a.a05,b.a05] \
        SRCDIR QZ05_A QZ05_B [...]

SRCDIR holds the sources written by gen_bench.py; each build gets its own copy
in a scratch folder and the builds run in turn (A, B, A, B, ...), so that a
drift of the machine's speed hits them alike. The copies are apart because
the builds write their outputs: in one folder each would replace the files
that the other just wrote, while the system may still be writing them out,
and pay for that. For each source and option set it prints each build's
median and the ratio to the first build.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OPTION_SETS = [["-q"], ["-q", "-l"], ["-q", "-l", "-c", "-t", "-u", "-g", "-s1"]]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("srcdir")
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--runs", type=int, default=31)
    ap.add_argument("--warmup", type=int, default=3)
    ap.add_argument("--sets", default="0,1,2", help="option sets by index: 0 -q, 1 -q -l, 2 all")
    ap.add_argument("--sources", default="prog60k.a05")
    args = ap.parse_args()
    builds = [os.path.abspath(b) for b in args.builds]
    for b in builds:
        if not os.access(b, os.X_OK):
            sys.exit("ab_times: %s is not an executable" % b)
    with tempfile.TemporaryDirectory(prefix="qz05-ab-") as scratch:
        work = {}
        for i, b in enumerate(builds):
            work[b] = os.path.join(scratch, "src%d" % i)
            shutil.copytree(os.path.abspath(args.srcdir), work[b])
        for src in args.sources.split(","):
            for index in args.sets.split(","):
                opts = OPTION_SETS[int(index)]
                times = {b: [] for b in builds}
                for round_ in range(args.warmup + args.runs):
                    for b in builds:
                        t = time.perf_counter()
                        subprocess.run([b] + opts + [src], cwd=work[b], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                        if round_ >= args.warmup:
                            times[b].append(time.perf_counter() - t)
                first = statistics.median(times[builds[0]])
                for b in builds:
                    m = statistics.median(times[b])
                    print("%-14s %-26s %-40s median %8.2f ms  %.2fx" % (
                        src, " ".join(opts), b, m * 1e3, first / m))
    return 0


if __name__ == "__main__":
    sys.exit(main())
