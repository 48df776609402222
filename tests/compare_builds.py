#!/usr/bin/env python3
"""Compares two qz05 executables over the whole corpus: every end-to-end test
source (with tests/asm/Inputs), every fuzz seed and saved regression (unpacked
with tests/fuzz/unpack.py), the examples and the benchmark sources, each with
several option sets. For every run it compares the exit code, standard
output, standard error and every file in the run's folder afterwards (the
outputs, and the inputs too, so an output written over an input shows),
byte for byte.

    tests/compare_builds.py OLD_EXE NEW_EXE [--jobs N] [--show N] [--quick]

Prints one line per run that differs (what differs, and the first differing
line of a text stream) and a summary; exits 1 when anything differs.
--quick leaves out the largest benchmark sources.
"""
import argparse
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "fuzz"))
import unpack  # noqa: E402

OPTION_SETS = [
    [],
    ["-q", "-l", "-c", "-t", "-u", "-g", "-s1"],
    ["-q", "-l", "-m", "-s2"],
    ["-q", "-p", "-l", "-n"],
    ["-i", "-z"],
    ["-l-"],
    ["-v"],
    ["-w131", "-h20", "-cc"],
    ["-q"],
    ["-q", "-c", "-t", "-u", "-g", "-s1"],
]
TIMEOUT = 120
# Fuzz seeds whose macros expand 3^19 times: hours for the program.
ENDLESS = {"macro-thrice"}


def env():
    e = dict(os.environ)
    e.pop("INCLUDE", None)
    e["LC_ALL"] = "C"
    return e


class Case:
    """One source in a folder of its own; `files` maps relative names to
    their bytes, `source` is the main source's name, `args` the options."""

    def __init__(self, name, files, source, args):
        self.name = name
        self.files = files
        self.source = source
        self.args = args


def read_tree(folder):
    files = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            files[str(path.relative_to(folder))] = path.read_bytes()
    return files


def asm_cases():
    asm = ROOT / "tests" / "asm"
    inputs = {("Inputs/" + k): v for k, v in read_tree(asm / "Inputs").items()}
    for src in sorted(asm.glob("*.a05")):
        files = dict(inputs)
        files[src.name] = src.read_bytes()
        yield "asm/" + src.name, files, src.name


def example_cases():
    ex = ROOT / "examples"
    files = read_tree(ex)
    for src in sorted(ex.glob("*.a05")):
        yield "examples/" + src.name, files, src.name


def fuzz_cases(scratch):
    for folder in ("corpus", "regressions"):
        for entry in sorted((ROOT / "tests" / "fuzz" / folder).glob("*")):
            out = scratch / "fuzz" / folder / entry.name
            out.mkdir(parents=True)
            args = unpack.unpack(entry.read_bytes(), out)
            if args is None:
                continue
            # The fuzz target bounds the lines a run reads; the program does
            # not, so inputs that expand (all but) without end are left out.
            if entry.name.startswith("hang-") or entry.name in ENDLESS:
                continue
            yield "fuzz/" + folder + "/" + entry.name, read_tree(out), args[-1], args[:-1]


def bench_cases(scratch, quick):
    out = scratch / "bench"
    subprocess.run([sys.executable, str(ROOT / "bench" / "gen_bench.py"), str(out)],
                   check=True, stdout=subprocess.DEVNULL)
    files = read_tree(out)
    names = ["prog10k.a05", "macros.a05", "includes.a05"]
    if not quick:
        names += ["prog60k.a05"]
    for name in names:
        yield "bench/" + name, files, name


def all_cases(scratch, quick):
    cases = []
    for name, files, source in list(asm_cases()) + list(example_cases()) + \
            list(bench_cases(scratch, quick)):
        for opts in OPTION_SETS:
            cases.append(Case(name, files, source, opts))
    for name, files, source, own in fuzz_cases(scratch):
        cases.append(Case(name, files, source, own))
        for opts in OPTION_SETS:
            cases.append(Case(name, files, source, opts))
    return cases


def run_one(exe, case, folder):
    folder.mkdir(parents=True)
    for rel, data in case.files.items():
        path = folder / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    # The console goes to files beside the run's folder, not into memory.
    out_path, err_path = folder.with_suffix(".out"), folder.with_suffix(".err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        try:
            p = subprocess.run([exe] + case.args + [case.source], cwd=folder, env=env(),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               timeout=TIMEOUT)
            code = p.returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
    result = (code, out_path.read_bytes(), err_path.read_bytes())
    tree = read_tree(folder)
    shutil.rmtree(folder, ignore_errors=True)
    out_path.unlink()
    err_path.unlink()
    return result, tree


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else b"<none>"
        y = lb[i] if i < len(lb) else b"<none>"
        if x != y:
            return "line %d: %r -> %r" % (i + 1, x[:100], y[:100])
    return "same lines"


def compare(task):
    index, case, old, new, scratch = task
    base = scratch / "runs" / str(index)
    (ro, to) = run_one(old, case, base / "old")
    (rn, tn) = run_one(new, case, base / "new")
    diffs = []
    if ro[0] != rn[0]:
        diffs.append("exit %s -> %s" % (ro[0], rn[0]))
    if ro[1] != rn[1]:
        diffs.append("stdout " + first_difference(ro[1], rn[1]))
    if ro[2] != rn[2]:
        diffs.append("stderr " + first_difference(ro[2], rn[2]))
    for name in sorted(set(to) | set(tn)):
        if name not in to:
            diffs.append("%s only in new" % name)
        elif name not in tn:
            diffs.append("%s only in old" % name)
        elif to[name] != tn[name]:
            diffs.append("%s %s" % (name, first_difference(to[name], tn[name])))
    return case, diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--show", type=int, default=4, help="differences shown per run")
    ap.add_argument("--quick", action="store_true", help="leave out the largest sources")
    args = ap.parse_args()
    old = str(pathlib.Path(args.old).resolve())
    new = str(pathlib.Path(args.new).resolve())

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="qz05-compare-"))
    try:
        cases = all_cases(scratch, args.quick)
        tasks = [(i, c, old, new, scratch) for i, c in enumerate(cases)]
        differing = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for case, diffs in pool.map(compare, tasks):
                if not diffs:
                    continue
                differing += 1
                shown = "; ".join(diffs[:args.show])
                if len(diffs) > args.show:
                    shown += "; ... (%d in all)" % len(diffs)
                print("DIFF %s [%s]: %s" % (case.name, " ".join(case.args), shown))
        print("%d runs compared, %d differ" % (len(cases), differing))
        return 1 if differing else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
