#!/usr/bin/env bash
# clang-tidy over every source file of src/ with the checks of .clang-tidy
# (among them: no function of more than 80 lines). The compile database
# comes from a build folder of its own, configured here; nothing is built.
# Prints each report once, with its place in src/, and fails when there is
# any.
#
#   tests/tidy.sh [BUILD_FOLDER]      default build-tidy
#   TIDY_JOBS=N                       files checked at once (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-tidy}
jobs=${TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}

tidy=""
for c in clang-tidy clang-tidy-20 clang-tidy-19 clang-tidy-18 clang-tidy-17 clang-tidy-16 \
         clang-tidy-15 clang-tidy-14; do
    if command -v "$c" >/dev/null 2>&1; then
        tidy=$c
        break
    fi
done
if [ -z "$tidy" ]; then
    echo "tests/tidy.sh needs clang-tidy: apt-get install clang-tidy"
    exit 1
fi

cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQZ05_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

files=$(find src -name '*.cpp' | sort)
count=$(echo "$files" | wc -l)
# One log per file, so that the reports of files checked at once do not
# run into each other; xargs fails when any file fails. (The inner shell
# expands its own arguments.)
rc=0
# shellcheck disable=SC2016
echo "$files" | xargs -P "$jobs" -I{} sh -c \
    '"$1" -p "$2" --quiet --extra-arg=-Wno-unknown-warning-option "$3" >"$4/$(echo "$3" | tr / _).log" 2>&1' \
    sh "$tidy" "$build" {} "$logs" || rc=$?

# A header's reports come once for every file that includes it, under the
# build's include links: name them by their place in src/ and keep one.
reports=$(cat "$logs"/*.log | sed -E "s#^$PWD/##; s#^$build/include/[^/]+/#src/#" \
    | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error|note):' | awk '!seen[$0]++' || true)
if [ -n "$reports" ]; then
    echo "$reports"
fi
if [ "$rc" -ne 0 ] || [ -n "$reports" ]; then
    # A file that could not be checked at all leaves its log, not a report.
    if [ -z "$reports" ]; then
        cat "$logs"/*.log
    fi
    echo "tests/tidy.sh: clang-tidy reported on the sources in src/ ($count files)"
    exit 1
fi
echo "tests/tidy.sh: $count files of src/ checked, nothing to report"
