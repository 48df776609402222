#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus (tests/fuzz/corpus) from the
end-to-end test sources and the examples, plus a few hand-made inputs that
reach the included files.

A seed is two option bytes and then the source with its whole-line comments
(the tests' RUN and CHECK lines) removed, so the seeds stay small. The
option masks cycle through a few useful sets; the layout is described in
fuzz_assemble.cpp. Run it from anywhere; it replaces the corpus folder's
generated seeds and keeps nothing else there.
"""
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests" / "fuzz" / "corpus"
SEP = b"\xfe"

# -l=1 -p=2 -c=4 -cc=8 -t=16 -u=32 -g=64 -m=128 -n=256 -i=512 -z=1024
# -s1=2048 -s2=4096 -h20=8192 -w=16384 -q=32768
MASKS = [
    0x8000,                # quiet, binary
    0x8000 | 0x0001 | 0x0004 | 0x0010 | 0x0020 | 0x0040 | 0x0080 | 0x0800,
    0x8000 | 0x0002 | 0x0001 | 0x1000 | 0x2000 | 0x4000,
    0x8000 | 0x0001 | 0x0008 | 0x0100 | 0x0200 | 0x0400 | 0x6000,
]

# Hand-made inputs for the included files: (name, mask, main, include, data).
EXTRA = [
    ("include-source", 0x80F1, b'\tinclude "inc.a05"\n\tfcb 1\n', b"lab\tnop\n\trts\n", b""),
    ("include-path", 0x80F1, b'\tinclude "inc2.a05"\n', b"\xc0\tnop\n", b""),
    ("include-self", 0x8001, b'\tinclude "a.a05"\n', b"", b""),
    ("include-data", 0x8821, b'\torg $100\n\tinclude "d.bin"\n\tinclude "d.s19"\n'
                             b'\tinclude "d.hex"\n', b"", b""),
    ("include-data-fuzzed", 0x8021, b'\torg $200\n\tinclude "e.s19"\n\tinclude "e.bin"\n'
                                    b'\tinclude "e.hex"\n', b"",
     b"S1050100A60152\n:02001000AABB89\nS1040102XX\n"),
    # The first include byte 0x04 pads both sources so that the text after the
    # padding starts 0x10 bytes before the end of the first 8192-byte chunk.
    ("chunk-boundary", 0x80F1,
     b'\tinclude "inc.a05"\n\tfcb 1\n\tinclude "inc.a05"\nm\tmacro\n\tinclude "inc.a05"\n'
     b'\tendm\n\tm\n\tfcb 2\n', b"\x04\x10\tfcb 3\n\tnop\n", b""),
    # Three self-calls expand 3^19 times: only the fuzz target's line bound
    # ends it.
    ("macro-thrice", 0x8000, b"m\tmacro\n\tm\n\tm\n\tm\n\tendm\n\tm\n", b"", b""),
    ("include-macro", 0x80B1, b'm\tmacro a\n\tinclude "inc.a05"\n\tfcb \\1\n\tendm\n\tm 3\n\tm 4\n',
     b" if 1\n nop\n endif\n", b""),
]


def seed_text(path):
    lines = path.read_bytes().splitlines(keepends=True)
    return b"".join(line for line in lines if not line.lstrip().startswith(b";"))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.iterdir():
        old.unlink()
    sources = sorted((ROOT / "tests" / "asm").glob("*.a05")) + sorted((ROOT / "examples").glob("*.a05"))
    for i, path in enumerate(sources):
        mask = MASKS[i % len(MASKS)]
        text = seed_text(path)
        if not text.strip():
            continue
        name = ("example-" if path.parent.name == "examples" else "") + path.stem
        (OUT / name).write_bytes(struct.pack("<H", mask) + text)
    for name, mask, main_src, inc, data in EXTRA:
        (OUT / name).write_bytes(struct.pack("<H", mask) + main_src + SEP + inc + SEP + data)


if __name__ == "__main__":
    main()
