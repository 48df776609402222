#!/usr/bin/env bash
# Fails when the committed src/operand/operand_tables.h no longer matches
# what src/operand/gen_tables.py makes from src/operand/operand_grammar.y.
# Without bison the check is skipped on a developer's machine (exit code 77,
# which ctest reports as skipped); under CI (CI=true) bison is installed by
# .ci/run, so a missing one is a failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bison="${BISON:-bison}"

if ! command -v "$bison" >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
        echo "tables_fresh: bison not found (install it with: apt-get install bison)" >&2
        exit 1
    fi
    echo "skipped: no bison"
    exit 77
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
python3 "$root/src/operand/gen_tables.py" --bison "$bison" -o "$tmp/operand_tables.h"
if ! diff -u "$root/src/operand/operand_tables.h" "$tmp/operand_tables.h"; then
    echo "tables_fresh: src/operand/operand_tables.h is stale;" \
         "run: cmake --build build --target regen-tables" >&2
    exit 1
fi
echo "tables_fresh: src/operand/operand_tables.h is up to date"
