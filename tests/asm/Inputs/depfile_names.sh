#!/usr/bin/env bash
# For depfile_names.test: runs the assembler with --depfile once for each
# file name given and shows what make makes of the depfile.
#
#   depfile_names.sh QZ05 ROLE NAME...
#
# ROLE is where the name stands:
#   include  prog.a05 includes NAME; built with depfile.mk, the Makefile
#            pattern of the README
#   source   NAME is the main source (-oprog.s19)
#   object   NAME is the object (-oNAME, the source prog.a05)
# Each NAME is written as for printf's %b (\t, \n, \xHH, \\).
#
# Each name runs in a folder of its own under the current one and prints
#   == NAME ==   (NAME as given)
# then, for a run that exits 0, the depfile as sed's l shows it (a '$' at
# each line end, a backslash doubled) and one line of make's answers:
#   depfile: ...
#   make: [built B, ]fresh F, changed C[, deleted D], stray S
# For an include, B is the exit code of make building everything with the
# Makefile pattern, and D that of make after the include and its include
# line are deleted; for an object or a main source the outputs of the run
# stay. F and C are the exit codes of make -q on the object before and
# after the name (for an object: the main source) gets a newer time, and S
# the files that nothing here writes ("none"). An include that, read as a
# wildcard pattern, would also match another file gets such a file beside
# it, newer than the object. For a run that fails: its console lines,
# "exit: N", the outputs in the folder and, for an include, what make does
# with the Makefile pattern.
set -u
qz05=$1
role=$2
shift 2
here=$PWD
mk_dir=$(cd "$(dirname "$0")" && pwd)
case_no=0

# Sets the time of the files named to the start of the year given.
stamp() {
    local year=$1
    shift
    touch -d "$year-01-01 00:00" -- "$@"
}

# The files in the folder but those named, on one line.
others() {
    local f keep out=""
    for f in * .*; do
        [ "$f" = . ] || [ "$f" = .. ] || [ ! -e "$f" ] && continue
        for keep in "$@"; do [ "$f" = "$keep" ] && continue 2; done
        out="$out $f"
    done
    echo "${out:- none}" | sed 's/^ //'
}

for escaped in "$@"; do
    case_no=$((case_no + 1))
    name=$(printf '%bx' "$escaped")
    name=${name%x}
    # The file as the assembler opens it: a backslash is a folder separator.
    file=${name//\\//}
    dir="$here/case$case_no"
    rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
    printf '== %s ==\n' "$escaped"
    top=${file%%/*}
    case $file in */*) mkdir -p -- "${file%/*}" ;; esac
    # A file that the name, read as a wildcard pattern, would match too.
    decoy=$(printf '%s' "$file" | tr '*?' xx | tr -d '[]')
    case $role in
        include)
            printf ' include "%s"\n nop\n' "$name" > prog.a05
            # (A name that ends with a folder separator names a folder.)
            [ "${file%/}" = "$file" ] && printf ' nop\n' > "$file"
            args=(-oprog.s19 prog.a05)
            object=prog.s19
            inputs=(prog.a05 "$top")
            if [ "$decoy" != "$file" ]; then
                printf ' nop\n' > "$decoy"
                stamp 2022 "$decoy"
                inputs+=("$decoy")
            fi
            ;;
        source)
            printf ' nop\n' > "$file"
            args=(-oprog.s19 -lprog.lst -- "$name")
            object=prog.s19
            inputs=("$top")
            ;;
        object)
            printf ' nop\n' > prog.a05
            args=("-o$name" prog.a05)
            object=$file
            inputs=(prog.a05)
            [ "$top" != "$file" ] && inputs+=("$top")
            ;;
        *)
            echo "unknown role $role" && exit 1
            ;;
    esac
    # The run alone, with the options of the Makefile pattern.
    "$qz05" -q -s --depfile=prog.d "${args[@]}" > console.txt
    rc=$?
    if [ $rc -ne 0 ]; then
        cat console.txt
        echo "exit: $rc"
        echo "outputs: $(others "${inputs[@]}" console.txt)"
        if [ "$role" = include ]; then
            cp "$mk_dir/depfile.mk" Makefile
            make -s QZ05="$qz05" > /dev/null 2>&1
            echo "make: built $?, stray $(others "${inputs[@]}" console.txt Makefile prog.lst)"
        fi
        cd "$here" || exit 1
        continue
    fi
    sed -n 'l 0' prog.d | sed 's/^/depfile: /'
    rm -f console.txt
    if [ "$role" = include ]; then
        rm -f prog.d prog.lst prog.s19
        cp "$mk_dir/depfile.mk" Makefile
        stamp 2020 prog.a05 "$file"
        make -s QZ05="$qz05" > /dev/null 2>&1; built=$?
        stamp 2021 prog.s19 prog.d
        make -q QZ05="$qz05" > /dev/null 2>&1; fresh=$?
        stamp 2022 "$file"
        make -q QZ05="$qz05" > /dev/null 2>&1; changed=$?
        rm -f -- "$file"
        printf ' nop\n' > prog.a05
        stamp 2023 prog.a05
        make -s QZ05="$qz05" > /dev/null 2>&1; deleted=$?
        echo "make: built $built, fresh $fresh, changed $changed, deleted $deleted," \
             "stray $(others "${inputs[@]}" Makefile prog.d prog.lst prog.s19)"
    else
        # The outputs of the run stay; the depfile's rule is the only rule
        # for the object.
        cp "$mk_dir/depfile_goal.mk" Makefile
        source_file=prog.a05
        [ "$role" = source ] && source_file=$file
        stamp 2020 "$source_file"
        stamp 2021 "$object"
        make -q -- "$object" > /dev/null 2>&1; fresh=$?
        stamp 2022 "$source_file"
        make -q -- "$object" > /dev/null 2>&1; changed=$?
        echo "make: fresh $fresh, changed $changed," \
             "stray $(others "${inputs[@]}" Makefile prog.d prog.lst "$object")"
    fi
    cd "$here" || exit 1
done
exit 0
