#!/usr/bin/env bash
# Fails when the manual page gives any warning as groff formats it.
set -uo pipefail
page="$1"
if ! command -v groff >/dev/null 2>&1; then
    echo "manual_lint: groff not found (install it with: apt-get install groff-base)" >&2
    exit 1
fi
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "$warnings" >&2
    exit 1
fi
echo "manual_lint: $page formats without warnings"
