#!/usr/bin/env bash
# make demo on a clean terminal: its output is the demo's listing and the
# object bytes, with no progress message of the assembler mixed into it.
set -uo pipefail
root="$1"
build="$2"
out=$(make -s -C "$root" demo BUILD="$build" 2>&1) || { echo "$out"; exit 1; }
if grep -q "Reading" <<<"$out"; then
    echo "demo_output: progress messages in the output of make demo:" >&2
    grep -n "Reading" <<<"$out" | head -5 >&2
    exit 1
fi
grep -q '^try "examples/demo.a05"$' <<<"$out" || { echo "demo_output: no try line" >&2; exit 1; }
grep -q 'PEDESTRIAN\|DEMO.A05' <<<"$out" || { echo "demo_output: no listing" >&2; exit 1; }
grep -q "^Wrote $build/demo.bin" <<<"$out" || { echo "demo_output: no object dump" >&2; exit 1; }
echo "demo_output: clean"
