#!/usr/bin/env bash
# Runs its arguments, then prints "exit: N" with their exit code on a line of
# its own after their standard output; exits 0 itself. Standard error passes
# through untouched. When the output does not end with a line end (a listing
# on standard output ends with a form feed), a line end is added first so
# that "exit: N" always stands on a line of its own.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$@" | tee "$out"
rc=${PIPESTATUS[0]}
if [ -s "$out" ] && [ "$(tail -c 1 "$out" | od -An -tx1 | tr -d ' \n')" != 0a ]; then
    printf '\n'
fi
printf 'exit: %d\n' "$rc"
exit 0
