#!/usr/bin/env python3
"""How long the language server takes from a change to its diagnostics.

    lsp_latency.py [--changes N] QZ05 FILE...
    lsp_latency.py [--changes N] --generate DIR QZ05

For each FILE it starts `QZ05 --lsp`, opens the file (its includes are read
from the disk) with a comment line added at its end, then sends N changes
one at a time, each writing that line anew, and waits for the
publishDiagnostics of that version before it sends the next (each change
costs one whole assembly). It prints the median, lowest and highest time
from writing a didChange to reading its diagnostics, and the median of the
assembly times the server logs. With --generate it first writes the
benchmark program at 1,000 and 60,000 lines into DIR (bench/gen_bench.py)
and measures those two.

A benchmark, not a test: it checks nothing but that every change is
answered. Standard library only; every wait is bounded.
"""

import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
import lsp_client  # noqa: E402

TIMEOUT = 60


def measure(qz05, path, changes):
    path = os.path.abspath(path)
    with open(path, encoding="latin-1") as f:
        text = f.read()
    # The document has a comment line of its own at its end, which each
    # change writes anew.
    if text and not text.endswith("\n"):
        text += "\n"
    source_lines = text.count("\n")
    text += "; edit 1\n"
    last = source_lines
    lines = text.split("\n")
    uri = "file://" + path
    s = lsp_client.Client(qz05, os.path.dirname(path), cwd=os.path.dirname(path), timeout=TIMEOUT)
    published = lambda version: lambda m: (m.get("method") == "textDocument/publishDiagnostics"
                                           and m["params"]["uri"] == uri and m["params"].get("version") == version)
    start = time.monotonic()
    s.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "qz05", "version": 1,
                                                       "text": text}})
    s.wait_for(published(1))
    opened = time.monotonic() - start
    times = []
    old = len(lines[last])
    for version in range(2, changes + 2):
        new = "; edit %d" % version
        change = {"range": {"start": {"line": last, "character": 0}, "end": {"line": last, "character": old}},
                  "text": new}
        start = time.monotonic()
        s.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                            "contentChanges": [change]})
        s.wait_for(published(version))
        times.append(time.monotonic() - start)
        old = len(new)
    s.close()
    log = s.stderr
    assembled = [float(t) for t in re.findall(r"assembled .* in ([0-9.]+) ms", log)]
    ms = [t * 1000 for t in times]
    print("%s: %d lines; open %.1f ms; didChange to publishDiagnostics over %d changes: "
          "median %.1f ms (lowest %.1f, highest %.1f); assembly as logged: median %.1f ms"
          % (os.path.basename(path), source_lines, opened * 1000, changes,
             statistics.median(ms), min(ms), max(ms), statistics.median(assembled) if assembled else 0))


def main(argv):
    args = argv[1:]
    changes = 21
    generate = None
    while args and args[0].startswith("--"):
        if args[0] == "--changes" and len(args) > 1:
            changes = int(args[1])
            args = args[2:]
        elif args[0] == "--generate" and len(args) > 1:
            generate = args[1]
            args = args[2:]
        else:
            break
    if (generate is None and len(args) < 2) or (generate is not None and len(args) != 1) or changes < 1:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    qz05 = os.path.abspath(args[0])
    files = args[1:]
    if generate is not None:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import gen_bench
        os.makedirs(generate, exist_ok=True)
        for n in (1000, 60000):
            gen_bench.make_prog(generate, n)
        files = [os.path.join(generate, "prog1k.a05"), os.path.join(generate, "prog60k.a05")]
    for f in files:
        measure(qz05, f, changes)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
