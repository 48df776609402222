#!/usr/bin/env python3
"""Fault injection: which small faults in src/ does the test suite catch?

Each entry of FAULTS is one small change to one file of src/ (an off-by-one
at a limit, a changed constant, a dropped condition, a missing reset): the
file, the text as it stands (it must occur exactly once) and its
replacement. The script copies the repository to a scratch folder, builds
it there once and checks that the whole suite passes; then, one fault at a
time, it applies the change, rebuilds, runs the whole suite with ctest,
records whether the suite failed, and puts the file back. The working tree
is never touched. This is a tool for judging the tests, not a test: make
test and CI do not run it.

    python3 tests/mutants.py                    # every fault, on the working tree
    python3 tests/mutants.py --rev HEAD~10      # the tests as they were at a commit
    python3 tests/mutants.py --only hex-lower-f,s5-count-8bit
    python3 tests/mutants.py --list             # the faults, nothing run
    python3 tests/mutants.py --check            # whether every fault applies, nothing built

The copy holds the files git tracks (a new test must be added to git
first), with their contents in the working tree, or those of --rev. Every
fault takes a rebuild and a run of the suite: 10 to 30 seconds each on 8
cores, about a quarter of an hour for the whole list. --tree keeps the
scratch folder, and its build, for the next run.

Before anything is built, every entry (not only those --only names) is
checked against the copy: when the sources have changed under an entry,
so that its file is gone or its original text no longer occurs exactly
once, the script names every such entry and stops. Exit status: 0 when
every fault was caught (with --check: when every fault applies), 1 when
some were missed, 2 when the copy does not build or its suite fails
unchanged, 3 when some entries no longer apply.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# (name, file, original text, replacement, what the fault is)
FAULTS = [
    # core
    ("hex-lower-f", "src/core/text.h",
     "if (c >= 'a' && c <= 'f') return c - 'a' + 10;",
     "if (c >= 'a' && c < 'f') return c - 'a' + 10;",
     "a lower-case f is no hexadecimal digit in a data file"),
    ("name-32-chars", "src/core/records.h",
     "constexpr int kMaxName = 31;",
     "constexpr int kMaxName = 32;",
     "names cut after 32 characters"),
    # output: data files
    ("record-57-bytes", "src/output/data_include.cpp",
     "constexpr int kMaxRecordBytes = 56;",
     "constexpr int kMaxRecordBytes = 57;",
     "a data record of 57 bytes accepted"),
    ("srec-56-refused", "src/output/data_include.cpp",
     "if (c < 0 || r.count < kMinRecordBytes || r.count > kMaxRecordBytes)",
     "if (c < 0 || r.count < kMinRecordBytes || r.count >= kMaxRecordBytes)",
     "an S1 record of 56 bytes refused"),
    ("ihex-56-refused", "src/output/data_include.cpp",
     "if (r.count < kMinRecordBytes || r.count > kMaxRecordBytes)",
     "if (r.count < kMinRecordBytes || r.count >= kMaxRecordBytes)",
     "an Intel hex record of 56 bytes refused"),
    ("data-limit", "src/output/data_include.cpp",
     "constexpr size_t kDataLimit = 16384;",
     "constexpr size_t kDataLimit = 16383;",
     "one data byte fewer taken from a file"),
    ("ihex-checksum", "src/output/data_include.cpp",
     "motorola ? (~sum & 0xFF) : (-sum & 0xFF)",
     "motorola ? (~sum & 0xFF) : (~sum & 0xFF)",
     "Intel hex checksums read as one's complement"),
    # output: object files
    ("s5-count-8bit", "src/output/object_writer.cpp",
     "uint16_t records = 0;",
     "uint8_t records = 0;",
     "the S5 count wraps at 256 records"),
    ("s5-checksum-high", "src/output/object_writer.cpp",
     "unsigned sum = 0x03 + (records >> 8) + (records & 0xFF);",
     "unsigned sum = 0x03 + (records & 0xFF);",
     "the S5 checksum leaves out the count's high byte"),
    ("record-boundary", "src/output/object_writer.cpp",
     "constexpr uint32_t kRecordBoundary = 32;",
     "constexpr uint32_t kRecordBoundary = 16;",
     "records of at most 16 bytes, cut at multiples of 16"),
    ("zero-fill-start", "src/output/object_writer.cpp",
     "if (start == kNoStartAddress && a.options.fill_value == FillZeros) start = 0x0000;",
     "if (start == kNoStartAddress) start = 0x0000;",
     "S9 $0000 written without -z too"),
    ("binary-size", "src/output/object_writer.cpp",
     "long(high - low + 1)",
     "long(high - low)",
     "the binary summary's size one short"),
    # listing
    ("header-width-90", "src/listing/listing.cpp",
     "if (opt_.listing_width <= 90) {",
     "if (opt_.listing_width < 90) {",
     "the copyright notice in the header from 90 columns"),
    ("header-width-91", "src/listing/listing.cpp",
     "if (opt_.listing_width <= 90) {",
     "if (opt_.listing_width <= 91) {",
     "no copyright notice in the header at 91 columns"),
    ("eight-bytes-shown", "src/listing/listing.cpp",
     "shown = count > kCodeBytes ? kShownBytes : int(count);",
     "shown = count >= kCodeBytes ? kShownBytes : int(count);",
     "a statement of 8 bytes shows 7"),
    ("page-length", "src/listing/listing.h",
     "if (n < opt_.page_length - 4) return;",
     "if (n < opt_.page_length - 3) return;",
     "a page one line longer"),
    ("symtab-short-low", "src/listing/symbol_report.cpp",
     "if (value >= -32768 && value <= 65535) {",
     "if (value > -32768 && value <= 65535) {",
     "-32768 listed with eight digits on the symbol page"),
    ("symtab-own-page", "src/listing/symbol_report.cpp",
     "    if (listing.used()) {\n        std::fputs(\"\\n\", listing.stream());",
     "    if (false) {\n        std::fputs(\"\\n\", listing.stream());",
     "the symbol page does not start a page after a pass-1 listing"),
    ("memmap-empty-rows", "src/listing/memory_map.cpp",
     "if (!any) continue;",
     "",
     "the memory map lists unused rows"),
    ("debug-line-step", "src/listing/debug_info.cpp",
     "constexpr int32_t kMaxLineStep = 127;",
     "constexpr int32_t kMaxLineStep = 128;",
     "a short line record for a step of 128 lines"),
    ("debug-address-step", "src/listing/debug_info.cpp",
     "address <= uint16_t(prev_address + kMaxAddressStep)",
     "address < uint16_t(prev_address + kMaxAddressStep)",
     "a long line record for an address step of 255"),
    # symbols
    ("collation-pairs", "src/symbols/symbol_table.cpp",
     "if (j - i > 1)\n",
     "if (j - i > 2)\n",
     "two names sharing their first 8 characters left unsorted"),
    ("collation-ties", "src/symbols/symbol_table.cpp",
     "if (j - i > 1)\n",
     "if (false)\n",
     "names sharing their first 8 characters left in table order"),
    ("condition-name-entered", "src/symbols/symbol_table.cpp",
     "    if (in_condition) {\n        value = 0;",
     "    if (false) {\n        value = 0;",
     "an unknown name in a condition is entered as a first use"),
    ("phase-error", "src/symbols/symbol_table.cpp",
     "return sym.value == value ? DefineOk : DefinePhaseError;",
     "return DefineOk;",
     "no phase error between the passes"),
    # operand language
    ("escape-e", "src/operand/lexer.cpp",
     "case 'e': text[out_n++] = 27; break;",
     "case 'e': text[out_n++] = 28; break;",
     "\\e is 28"),
    ("string-251", "src/operand/lexer.cpp",
     "n < kLineBudget) token_text_[n++] = *p++;",
     "n <= kLineBudget) token_text_[n++] = *p++;",
     "a string of 251 characters accepted"),
    ("base-36", "src/operand/lexer.cpp",
     "if (value < 2 || value > 36) {",
     "if (value < 2 || value > 35) {",
     "36# refused"),
    ("condition-scan", "src/operand/lexer.cpp",
     "value,\n                                  stmt_.cond_control, reader_.main_line());",
     "value,\n                                  false, reader_.main_line());",
     "an unknown name in a condition, read by the scan, is a first use"),
    ("condition-direct", "src/operand/direct_reader.cpp",
     "if (in_condition_) {",
     "if (false) {",
     "an unknown name in a condition, read directly, is a first use"),
    ("modulo-after-dollar", "src/operand/lexer.h",
     "last_token_ == TokString || last_token_ == TokDollar ||",
     "last_token_ == TokString ||",
     "% after $ is a binary prefix"),
    ("direct-dollar", "src/operand/direct_reader.cpp",
     "if (first == '*' || first == '$') {",
     "if (first == '*') {",
     "the direct reader takes no $ alone as the location"),
    ("negated-location", "src/operand/direct_reader.cpp",
     "const bool negate = *q == '-';",
     "const bool negate = *q == '-' && q[1] != '*';",
     "-* is the location, not negated"),
    ("stack-101", "src/operand/expr_stack.h",
     "constexpr int kExprStackSize = 100;",
     "constexpr int kExprStackSize = 101;",
     "101 values in one statement"),
    ("location-signed", "src/operand/expr_stack.cpp",
     "return push(ExprNumber, int32_t(location))",
     "return push(ExprNumber, int32_t(int16_t(location)))",
     "the location sign-extended from 16 bits"),
    # code generation
    ("dw-low-limit", "src/cpu6805/data_directives.cpp",
     "if (outside(e, -32768, 65535)) return ErrRange;",
     "if (outside(e, -32767, 65535)) return ErrRange;",
     "dw -32768 refused"),
    ("align-aligned", "src/cpu6805/data_directives.cpp",
     "count = n - int32_t(st_.location % uint32_t(n));",
     "count = (n - int32_t(st_.location % uint32_t(n))) % n;",
     "align at an aligned location emits nothing"),
    ("branch-reach", "src/cpu6805/encoders.cpp",
     "return d >= -128 && d <= 127;",
     "return d >= -128 && d < 127;",
     "a branch of +127 out of reach"),
    ("indexed-wide", "src/cpu6805/encoders.cpp",
     "wide = v >= 0x100;",
     "wide = v > 0x100;",
     "an offset of $100 takes the 8-bit indexed form"),
    ("memsize-bits", "src/cpu6805/control_directives.cpp",
     "if (v >= 1 && v <= 15)",
     "if (v >= 1 && v <= 14)",
     "memsize 15 refused"),
    ("org-at-limit", "src/cpu6805/control_directives.cpp",
     "if (st_.memory_size != 0 && o >= st_.memory_size) return ErrOutsideMemory;",
     "if (st_.memory_size != 0 && o > st_.memory_size) return ErrOutsideMemory;",
     "org to the memsize limit itself accepted"),
    # driver
    ("cond-levels", "src/core/conditionals.h",
     "if (depth_ >= kCondLevels - 1) return ErrStackOverflow;",
     "if (depth_ >= kCondLevels - 2) return ErrStackOverflow;",
     "the ninth nested if refused"),
    ("else-counted-level", "src/core/conditionals.h",
     "if (skip_depth_ == 0) active_[depth_]",
     "if (skip_depth_ >= 0) active_[depth_]",
     "an else of a counted level switches the innermost one"),
    ("cycles-reset", "src/driver/statement_loop.cpp",
     "    stmt.cycles = 0;\n    stmt.list_flags",
     "    stmt.list_flags",
     "the cycle count is not reset between statements"),
    ("debug-code-only", "src/driver/statement_loop.cpp",
     "stmt.byte_count != 0 && st.segment == SegCode)",
     "stmt.byte_count != 0)",
     "debug lines recorded for the data segment too"),
    ("page-length-20", "src/driver/command_line.cpp",
     "opt_.page_length = v >= 1 && v <= 19 ? int16_t(20) : v;",
     "opt_.page_length = v >= 1 && v <= 18 ? int16_t(20) : v;",
     "-h19 kept as 19"),
    ("macro-serial-pass2", "src/driver/assembler.cpp",
     "    st.macro_serial = 1;\n",
     "    if (pass == 0) st.macro_serial = 1;\n",
     "the macro serial not reset for pass 2"),
    ("title-cut", "src/driver/assembler.cpp",
     "if (title.size() > room - 1) title.resize(room - 1);",
     "if (title.size() > room) title.resize(room);",
     "the default title cut one character later"),
    # source input
    ("line-252", "src/source/source_reader.h",
     "constexpr int kLineBudget = 250;",
     "constexpr int kLineBudget = 251;",
     "source lines cut after 252 characters"),
    ("macro-cond-restore", "src/core/conditionals.h",
     "if (depth_ > m.depth) depth_ = m.depth;",
     "",
     "an if left open in a macro stays open after it"),
    ("macro-params", "src/driver/macros.cpp",
     "constexpr size_t kMaxParams = 9;",
     "constexpr size_t kMaxParams = 8;",
     "8 macro parameters at most"),
]


def run(cmd, cwd, log=None, timeout=None):
    """Runs cmd; returns (exit status, output). A run past `timeout`
    seconds counts as a failure (status -1)."""
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True, errors="replace", timeout=timeout)
        status, out = p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        status, out = -1, out + "\n(timed out)\n"
    if log:
        with open(log, "a") as f:
            f.write("$ %s\n%s\n" % (" ".join(cmd), out))
    return status, out


def export(repo, rev, tree):
    """Fills `tree` with the tracked files of `repo`: as they are in the
    working tree, or as they were at `rev`. A build folder in it stays."""
    os.makedirs(tree, exist_ok=True)
    for entry in os.listdir(tree):
        if entry == "build":
            continue
        path = os.path.join(tree, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    if rev:
        archive = subprocess.run(["git", "-C", repo, "archive", rev], stdout=subprocess.PIPE, check=True)
        subprocess.run(["tar", "-x", "-C", tree], input=archive.stdout, check=True)
        return
    names = subprocess.run(["git", "-C", repo, "ls-files", "-z"], stdout=subprocess.PIPE,
                           check=True).stdout.decode().split("\0")
    for name in names:
        source = os.path.join(repo, name)
        if not name or not os.path.lexists(source):
            continue
        target = os.path.join(tree, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)


def stale_faults(tree, faults):
    """The entries of `faults` that do not apply to the files in `tree`:
    (name, file, how often the original text occurs there, or None when
    there is no such file) for each whose text does not occur exactly
    once."""
    stale = []
    for name, path, original, _, _ in faults:
        file = os.path.join(tree, path)
        if not os.path.isfile(file):
            stale.append((name, path, None))
            continue
        with open(file) as f:
            count = f.read().count(original)
        if count != 1:
            stale.append((name, path, count))
    return stale


def failed_tests(output):
    """The names of the failing tests in ctest's output, the end-to-end
    cases by their file names."""
    names = []
    for line in output.splitlines():
        m = re.match(r"\s*\d+ - (\S+) \(", line)
        if m and m.group(1) != "asm":
            names.append(m.group(1))
        m = re.match(r"\s*qz05 :: (\S+)$", line)
        if m:
            names.append(m.group(1))
    # The end-to-end cases first: they are the ones a user would meet.
    return sorted(set(names), key=lambda n: (not re.search(r"\.(a05|test)$", n), n))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rev", help="take the files of this commit instead of the working tree")
    parser.add_argument("--tree", help="scratch folder (kept); default: a new temporary folder, removed")
    parser.add_argument("--only", help="comma-separated fault names")
    parser.add_argument("--jobs", type=int, default=8, help="build and test jobs (default 8)")
    parser.add_argument("--list", action="store_true", help="list the faults and stop")
    parser.add_argument("--check", action="store_true",
                        help="check that every fault applies to the sources, build nothing")
    args = parser.parse_args()

    faults = FAULTS
    if args.only:
        wanted = args.only.split(",")
        unknown = [w for w in wanted if w not in {f[0] for f in FAULTS}]
        if unknown:
            sys.exit("unknown fault: " + ", ".join(unknown))
        faults = [f for f in FAULTS if f[0] in wanted]
    if args.list:
        for name, path, _, _, what in faults:
            print("%-24s %-34s %s" % (name, path, what))
        return 0

    repo = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=os.path.dirname(os.path.abspath(__file__)),
                          stdout=subprocess.PIPE, check=True, text=True).stdout.strip()
    tree = os.path.abspath(args.tree) if args.tree else tempfile.mkdtemp(prefix="qz05-mutants-")
    log = os.path.join(tree, "mutants.log") if args.tree else None
    export(repo, args.rev, tree)
    print("Scratch copy of %s in %s" % (args.rev or "the working tree", tree), flush=True)

    # Every entry, not only those chosen, must apply to the sources as they
    # are, before anything is built.
    stale = stale_faults(tree, FAULTS)
    if stale:
        print("%d of the %d faults no longer apply to the sources; put them right in %s:"
              % (len(stale), len(FAULTS), os.path.relpath(os.path.abspath(__file__), repo)))
        for name, path, count in stale:
            where = "no such file" if count is None else "the original text occurs %d times, not once" % count
            print("  %-24s %-34s %s" % (name, path, where))
        if not args.tree:
            shutil.rmtree(tree)
        return 3
    if args.check:
        print("All %d faults apply." % len(FAULTS))
        if not args.tree:
            shutil.rmtree(tree)
        return 0

    jobs = str(args.jobs)
    build = ["cmake", "--build", "build", "-j", jobs]
    ctest = ["ctest", "--test-dir", "build", "-j", jobs, "--timeout", "120", "--output-on-failure"]
    # The build make test makes: Release at -O2, with the tests.
    status, out = run(["cmake", "-S", ".", "-B", "build", "-DCMAKE_BUILD_TYPE=Release",
                       "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "-DQZ05_BUILD_TESTS=ON"], tree, log)
    if status == 0:
        status, out = run(build, tree, log)
    if status != 0:
        print(out[-3000:])
        print("The unchanged copy does not build.")
        return 2
    status, out = run(ctest, tree, log, timeout=1200)
    if status != 0:
        print(out[-3000:])
        print("The suite fails on the unchanged copy.")
        return 2
    if "No tests were found" in out or " 0 tests failed out of 0" in out:
        print("The unchanged copy has no tests to run.")
        return 2

    results = []
    for name, path, original, replacement, what in faults:
        file = os.path.join(tree, path)
        with open(file) as f:
            text = f.read()
        started = time.time()
        try:
            with open(file, "w") as f:
                f.write(text.replace(original, replacement, 1))
            status, out = run(build, tree, log)
            if status != 0:
                verdict, tests = "no build", []
            else:
                status, out = run(ctest, tree, log, timeout=1200)
                verdict = "caught" if status != 0 else "MISSED"
                tests = failed_tests(out) if status != 0 else []
        finally:
            with open(file, "w") as f:
                f.write(text)
        results.append((name, verdict, tests))
        shown = ", ".join(tests[:4]) + (", ..." if len(tests) > 4 else "")
        print("%-24s %-8s %4.0fs  %s" % (name, verdict, time.time() - started, shown or what), flush=True)

    # The last fault's file is back: the build matches the sources again.
    run(build, tree, log)
    built = [r for r in results if r[1] != "no build"]
    caught = [r for r in built if r[1] == "caught"]
    print("\nCaught %d of %d faults." % (len(caught), len(built)))
    for name, verdict, _ in results:
        if verdict != "caught":
            print("  %s: %s" % (verdict, name))
    if not args.tree:
        shutil.rmtree(tree)
    return 0 if len(caught) == len(built) else 1


if __name__ == "__main__":
    sys.exit(main())
