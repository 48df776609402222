#!/usr/bin/env bash
# Names every C++ file that .clang-format would change, with the number of
# lines that would change in it, and fails when there is one. Without
# arguments it looks at src/, tests/unit/ and tests/fuzz/; with arguments,
# at those files. Generated files are left out.
#
#   tests/format_check.sh [-d] [FILE...]    -d also prints each diff
#
# The formatter is clang-format 14 (CLANG_FORMAT names another one): other
# versions place some tokens differently. Exit codes: 0 nothing would
# change, 1 something would, 2 the formatter is missing or failed.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 2

# Written by a generator, not by hand.
generated=(src/operand/operand_tables.h)

show_diff=""
if [ "${1:-}" = "-d" ]; then
    show_diff=yes
    shift
fi

format="${CLANG_FORMAT:-}"
if [ -z "$format" ]; then
    for c in clang-format-14 clang-format; do
        command -v "$c" >/dev/null 2>&1 && { format="$c"; break; }
    done
fi
if [ -z "$format" ] || ! command -v "$format" >/dev/null 2>&1; then
    echo "format_check: clang-format not found (install it with: apt-get install clang-format-14)" >&2
    exit 2
fi
version=$("$format" --version)
case "$version" in
*" version 14."*) ;;
*) echo "format_check: $version is not clang-format 14; its results may differ" >&2 ;;
esac

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(find src tests/unit tests/fuzz -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi

tmp="$(mktemp)"
trap 'rm -f "$tmp"' EXIT
checked=0
changed=0
lines=0
for file in "${files[@]}"; do
    skip=""
    for g in "${generated[@]}"; do [ "$file" = "$g" ] && skip=yes; done
    [ -n "$skip" ] && continue
    checked=$((checked + 1))
    if ! "$format" --style=file "$file" >"$tmp"; then
        echo "format_check: $format failed on $file" >&2
        exit 2
    fi
    n=$(diff "$file" "$tmp" | grep -c '^[<>]')
    [ "$n" -eq 0 ] && continue
    echo "$n $file"
    [ -n "$show_diff" ] && diff -u --label "$file" --label "$file (formatted)" "$file" "$tmp"
    changed=$((changed + 1))
    lines=$((lines + n))
done

if [ "$changed" -gt 0 ]; then
    echo "format_check: $changed of $checked files would change ($lines lines); $format -i --style=file FILE formats one" >&2
    exit 1
fi
echo "format_check: $checked files formatted as .clang-format says"
