#!/usr/bin/env bash
# Finds the LLVM tools that run the end-to-end tests: an llvm-config whose
# --bindir has FileCheck and not, and whose --obj-root has
# build/utils/lit/lit.py. CMake, the Makefile and .ci/run all ask here.
#
#   lit_tools.sh [LLVM_CONFIG]  prints the tools folder and lit.py, one a
#                               line, and exits 0; exits 1 when none is
#                               found (with LLVM_CONFIG, only that one is
#                               tried)
#   lit_tools.sh --packages     prints the Debian packages that bring them
#                               for this machine's LLVM (llvm-N-tools, and
#                               llvm when there is no llvm-config yet)
#   lit_tools.sh --hint         which of those packages brings what, for
#                               the line that names them
set -u

candidates=(llvm-config llvm-config-20 llvm-config-19 llvm-config-18 llvm-config-17
            llvm-config-16 llvm-config-15 llvm-config-14)

# The tools of one llvm-config, or failure.
tools_of() {
    local b o
    b=$("$1" --bindir 2>/dev/null) || return 1
    o=$("$1" --obj-root 2>/dev/null) || return 1
    [ -x "$b/FileCheck" ] && [ -x "$b/not" ] && [ -f "$o/build/utils/lit/lit.py" ] || return 1
    printf '%s\n%s\n' "$b" "$o/build/utils/lit/lit.py"
}

# The major version of the first llvm-config on the machine, or of the
# LLVM that Debian's llvm package would install; empty when neither is known.
llvm_version() {
    local c v
    for c in "${candidates[@]}"; do
        command -v "$c" >/dev/null 2>&1 || continue
        v=$("$c" --version 2>/dev/null) && { echo "${v%%.*}"; return; }
    done
    apt-cache depends llvm 2>/dev/null | sed -n 's/^ *Depends: llvm-\([0-9][0-9]*\)$/\1/p' | head -n 1
}

packages() {
    local v have=""
    v=$(llvm_version)
    for c in "${candidates[@]}"; do
        command -v "$c" >/dev/null 2>&1 && { have=yes; break; }
    done
    if [ -n "$have" ]; then
        echo "llvm-${v}-tools"
    elif [ -n "$v" ]; then
        echo "llvm llvm-${v}-tools"
    else
        echo "llvm"
    fi
}

case "${1:-}" in
--packages)
    packages
    ;;
--hint)
    v=$(llvm_version)
    echo "FileCheck, not and lit.py come with llvm-${v:-N}-tools, llvm-config with llvm${v:+-$v}"
    ;;
"")
    for c in "${candidates[@]}"; do
        command -v "$c" >/dev/null 2>&1 || continue
        tools_of "$c" && exit 0
    done
    exit 1
    ;;
*)
    tools_of "$1"
    ;;
esac
