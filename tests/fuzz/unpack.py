#!/usr/bin/env python3
"""Unpacks one fuzz input into a folder as the files the fuzz target holds
in memory, and prints the command line it runs, so that a finding can be
replayed with the real program (which has no bound on the lines it reads,
unlike the fuzz target):

    tests/fuzz/unpack.py crash-1234 /tmp/case && cd /tmp/case && qz05 <printed options>

Keep it in step with fuzz_assemble.cpp.
"""
import pathlib
import sys

OPTIONS = ["-l", "-p", "-c", "-cc", "-t", "-u", "-g", "-m", "-n", "-i", "-z",
           "-s1", "-s2", "-h20", "-w", "-q"]
S19 = b"S0030000FC\nS1060100A65A9F59\nS1050102CCDD4E\nS9030000FC\n"
HEX = b":0300100001020AE0\n:02001200AABB87\n:00000001FF\n"
BIN = b"\x01\x02\x03\x04\xa6\x5a"


def unpack(data, out):
    """Writes the files of one fuzz input into the folder `out` and returns
    the arguments the fuzz target passes (without the program name), or
    None when the input is too short for the fuzz target to run it."""
    out = pathlib.Path(out)
    if len(data) < 2:
        return None
    mask = data[0] | data[1] << 8
    parts = data[2:].split(b"\xfe", 2)
    main_src = parts[0]
    inc = parts[1] if len(parts) > 1 else b""
    dat = parts[2] if len(parts) > 2 else b""
    extra = inc[0] if inc else 0
    if extra & 0x04:
        n = 8192 - (inc[1] if len(inc) > 1 else 0)
        pad = b""
        while n >= 128:
            pad += b" " * 127 + b"\n"
            n -= 128
        if n > 0:
            pad += b" " * (n - 1) + b"\n"
        main_src, inc = pad + main_src, pad + inc
    (out / "sub").mkdir(parents=True, exist_ok=True)
    files = {"a.a05": main_src, "inc.a05": inc, "sub/inc2.a05": inc, "d.bin": BIN,
             "d.s19": S19, "d.hex": HEX, "e.bin": dat, "e.s19": dat, "e.hex": dat}
    for name, content in files.items():
        (out / name).write_bytes(content)
    args = []
    for bit, option in enumerate(OPTIONS):
        if not mask & (1 << bit):
            continue
        if bit == 12 and mask & (1 << 11):
            continue
        if bit == 13 and mask & (1 << 14):
            option = "-h0"
        if bit == 14 and mask & (1 << 13):
            option = "-w60"
        args.append(option)
    if mask & 3 == 3 and extra & 0x80:
        args.append("-l-")
    if extra & 0x10:
        args.append("-v")
    # extra & 0x08 makes the fuzz target run the input twice and compare.
    if extra & 0x60 == 0x60:
        args.append("-onul")
    if extra & 0x60 == 0x40:
        args.append("-Isub")
    if extra & 0x60 == 0x20:
        args.append("-DDEBUG=0x10")
    args.append("a.a05")
    return args


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: unpack.py INPUT FOLDER")
    args = unpack(pathlib.Path(sys.argv[1]).read_bytes(), sys.argv[2])
    if args is None:
        sys.exit("input too short: the fuzz target ignores it")
    print(" ".join(args))


if __name__ == "__main__":
    main()
