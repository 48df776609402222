#!/usr/bin/env python3
"""Generate the benchmark sources for qz05.

    gen_bench.py OUTDIR

writes into OUTDIR:
  prog10k.a05 prog20k.a05 prog40k.a05 prog60k.a05
      one program at four sizes; the 60,000-line one fills most of the 64 KB
      space with instructions of every form, labels, branches, comments and data
  macros.a05    thousands of macro expansions with parameters and local labels
  includes.a05  plus inc/**: many small source includes, some nested, and a
                few binary data includes
  labels.a05    50,000 labels defined in sorted order, each used once

The output is deterministic: every file comes from a fixed seed.  The generator
models the size of every statement it writes (the same rules the assembler
uses to choose the addressing form), so that branches stay within reach, the
image stays below 64 KB and no operand changes size between the passes: forward
operands are either branches (always 2 or 3 bytes), calls and jumps (pass 1
keeps the long form), or carry the size prefix ">".
"""

import os
import random
import sys

# Register/memory family; sta and stx have no immediate form.
GENERAL_IMM = ["adc", "add", "and", "bit", "cmp", "cpx", "cmpx", "eor", "lda",
               "ldx", "ora", "or", "sbc", "sub"]
GENERAL_STORE = ["sta", "stx"]
RMW = ["asl", "asr", "clr", "com", "dec", "inc", "lsl", "lsr", "neg", "rol",
       "ror", "tst"]
INHERENT = ["asla", "aslx", "asra", "asrx", "clc", "cli", "clra", "clrx",
            "coma", "comx", "deca", "decx", "disable", "enable", "inca",
            "incx", "lsla", "lslx", "lsra", "lsrx", "mul", "nega", "negx",
            "rola", "rolx", "rora", "rorx", "rsp", "sec", "sei", "stc", "sti",
            "tax", "tsta", "tstx", "txa"]
# Rare inherent instructions (they would end or divert a real program).
INHERENT_RARE = ["rti", "rts", "swi", "stop", "wait"]
COND_BRANCH = ["bcc", "bcs", "beq", "bhcc", "bhcs", "bhi", "bhs", "bih", "bil",
               "blo", "bls", "bmc", "bmi", "bms", "bne", "bpl", "brn"]

WORDS = ("load store count pointer buffer index table value flag port timer "
         "delay loop next first last byte word carry sum check mask shift "
         "status control input output result temp save restore clear set "
         "test wait ready busy error start stop retry limit offset step").split()

CODE_START = 0x0100
CODE_END_60K = 0xEF00          # the 60,000-line program ends near here
VECTORS = 0xFFF6               # five reset/interrupt vectors up to 0xFFFF


def unescaped_len(text):
    """Bytes a string constant gives; the generator only writes \\n, \\t,
    \\\\ and \\xHH escapes."""
    n = 0
    i = 0
    while i < len(text):
        if text[i] == "\\":
            i += 4 if text[i + 1] == "x" else 2
        else:
            i += 1
        n += 1
    return n


class Sink:
    """One output file: its lines and where it goes."""

    def __init__(self, path):
        self.path = path
        self.lines = []


class Gen:
    """Writes statements while tracking the location counter exactly."""

    def __init__(self, seed, span_bytes, total_lines):
        self.rng = random.Random(seed)
        self.loc = CODE_START
        self.span = span_bytes
        self.total_lines = total_lines
        self.lines_done = 0          # statement lines written so far (all sinks)
        self.sink = None
        self.stmt_no = 0
        self.serial = 0              # labels made so far
        self.code_labels = []        # (name, address), ascending
        self.data_labels = []        # (name, address) of tables, all >= 0x100
        self.funcs = []              # (name, address)
        self.pending = []            # forward labels not yet defined
        self.carry_label = None      # label to put on the next statement line
        self.zp = []                 # zero-page names, all defined at the top
        self.macro_serial = 0
        self.setcount = 0
        self.expected = {}           # every code label and its address

    # ---------------------------------------------------------------- output
    def put(self, line):
        self.sink.lines.append(line)
        self.lines_done += 1

    def fresh(self, prefix="L"):
        self.serial += 1
        return "%s%05d" % (prefix, self.serial)

    def fmt(self, label, mnem, operand="", comment=None):
        r = self.rng.random()
        if r < 0.7:
            s = (label or "") + "\t" + mnem
            if operand:
                s += "\t" + operand
        elif r < 0.9:
            s = (label or "").ljust(7) + " " + mnem.ljust(7) + " " + operand
        else:
            s = ((label + ":") if label else "") + "\t" + mnem
            if operand:
                s += " " + operand
        if comment:
            s += ("\t; " if self.rng.random() < 0.7 else "  ; ") + comment
        return s.rstrip() if not operand and not comment else s

    def words(self, lo, hi):
        return " ".join(self.rng.choice(WORDS)
                        for _ in range(self.rng.randint(lo, hi)))

    # ------------------------------------------------------- label handling
    def define_here(self, name):
        self.expected[name] = self.loc
        self.code_labels.append((name, self.loc))
        if len(self.code_labels) > 64:
            del self.code_labels[:32]

    def resolve_pending(self, size):
        """Before a statement of `size` bytes: define every forward label that
        is due or that would fall out of its branch's reach.  Returns the label
        for the statement line itself, if any."""
        due = [p for p in self.pending
               if (p[1] is not None and self.loc + size > p[1])
               or p[2] <= self.stmt_no]
        label = self.carry_label
        self.carry_label = None
        if not due:
            return label
        for p in due:
            self.pending.remove(p)
        names = [p[0] for p in due]
        if label is None:
            label = names.pop()
        for n in names:
            self.put(n if self.rng.random() < 0.5 else n + ":")
            self.define_here(n)
        return label

    def statement(self, mnem, operand, size, comment=None, label=None, nolabel=False):
        lab = self.resolve_pending(size)
        if nolabel:
            # the directive takes no label: a due one goes on a line of its own
            if lab is not None:
                self.put(lab)
                self.define_here(lab)
            lab = None
        elif label is not None:
            if lab is not None:
                self.put(lab)
                self.define_here(lab)
            lab = label
        if lab is None and not nolabel and self.rng.random() < 0.12:
            lab = self.fresh()
        if lab is not None:
            self.define_here(lab)
        if comment is None and self.rng.random() < 0.15:
            comment = self.words(1, 5)
        self.put(self.fmt(lab, mnem, operand, comment))
        self.loc += size
        self.stmt_no += 1

    def forward(self, deadline=None):
        """A new forward label, defined within a few statements (and before
        `deadline`, the last address a branch can reach)."""
        name = self.fresh("F")
        self.pending.append((name, deadline, self.stmt_no + self.rng.randint(1, 25)))
        return name

    def backward(self, lo):
        """A code label at `lo` or above, or None."""
        cands = [n for n, a in self.code_labels if a >= lo]
        return self.rng.choice(cands) if cands else None

    def flush_pending(self):
        for p in self.pending:
            self.put(p[0])
            self.define_here(p[0])
        self.pending = []
        if self.carry_label:
            self.put(self.carry_label)
            self.define_here(self.carry_label)
            self.carry_label = None

    # ------------------------------------------------------------- operands
    def zp_operand(self):
        r = self.rng.random()
        if r < 0.75:
            return self.rng.choice(self.zp)
        if r < 0.9:
            return "$%02X" % self.rng.randint(0x40, 0xFF)
        return "%s+%d" % (self.rng.choice(self.zp[:8]), self.rng.randint(1, 3))

    def imm_operand(self):
        r = self.rng.random()
        v = self.rng.randint(0, 255)
        if r < 0.35:
            return "#$%02X" % v
        if r < 0.55:
            return "#%d" % v
        if r < 0.62:
            return "#%%%s" % format(v, "08b")
        if r < 0.66:
            return "#@%o" % v
        if r < 0.72:
            return "#'%s'" % self.rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
        if r < 0.80:
            return "#K%d" % self.rng.randint(0, 7)
        if r < 0.88 and self.data_labels:
            return "#%s %s" % (self.rng.choice(["hi", "lo"]),
                               self.rng.choice(self.data_labels)[0])
        if r < 0.94:
            return "#(K%d+%d)&$FF" % (self.rng.randint(0, 7), self.rng.randint(0, 99))
        return "#-%d" % self.rng.randint(1, 128)

    def ext_operand(self):
        """An operand that takes the extended (16-bit) form in both passes."""
        r = self.rng.random()
        if r < 0.4 and self.data_labels:
            name = self.rng.choice(self.data_labels)[0]
            return name if self.rng.random() < 0.7 else "%s+%d" % (name, self.rng.randint(1, 7))
        if r < 0.6:
            return "$%04X" % self.rng.randint(0x0100, 0xFFFF)
        if r < 0.8:
            return ">" + self.forward()
        if r < 0.9:
            return ">" + self.rng.choice(self.zp)
        return "IOBASE+%d" % self.rng.randint(0, 15)

    # ----------------------------------------------------------- statements
    def s_inherent(self):
        m = self.rng.choice(INHERENT_RARE if self.rng.random() < 0.03 else INHERENT)
        self.statement(m, "", 1)

    def s_general(self):
        r = self.rng.random()
        store = self.rng.random() < 0.2
        m = self.rng.choice(GENERAL_STORE if store else GENERAL_IMM)
        if r < 0.3 and not store:
            self.statement(m, self.imm_operand(), 2)
        elif r < 0.5:
            self.statement(m, self.zp_operand(), 2)                   # direct
        elif r < 0.65:
            self.statement(m, self.ext_operand(), 3)                  # extended
        elif r < 0.72:
            self.statement(m, ",x", 1)                                # no offset
        elif r < 0.75:
            self.statement(m, "0,x", 1)                               # offset 0 dropped
        elif r < 0.87:
            off = self.zp_operand() if self.rng.random() < 0.5 else str(self.rng.randint(1, 255))
            self.statement(m, off + ",x", 2)                          # 8-bit offset
        else:
            r2 = self.rng.random()
            if r2 < 0.5 and self.data_labels:
                off = self.rng.choice(self.data_labels)[0]
            elif r2 < 0.8:
                off = "$%04X" % self.rng.randint(0x0100, 0xFFFF)
            else:
                off = ">" + self.forward()
            self.statement(m, off + ",x", 3)                          # 16-bit offset

    def s_rmw(self):
        m = self.rng.choice(RMW)
        r = self.rng.random()
        if r < 0.55:
            self.statement(m, self.zp_operand(), 2)
        elif r < 0.7:
            self.statement(m, ",x", 1)
        elif r < 0.75:
            self.statement(m, "0,x", 1)
        else:
            self.statement(m, "%d,x" % self.rng.randint(1, 255), 2)

    def s_bit(self):
        m = self.rng.choice(["bset", "bclr"])
        hash_ = "#" if self.rng.random() < 0.2 else ""
        self.statement(m, "%s%d,%s" % (hash_, self.rng.randint(0, 7), self.zp_operand()), 2)

    def s_bit_branch(self):
        m = self.rng.choice(["brset", "brclr"])
        target = None
        if self.rng.random() < 0.5:
            target = self.backward(self.loc + 3 - 128)
        if target is None:
            # the label is defined before the address that is out of reach
            target = self.forward(self.loc + 3 + 127)
        self.statement(m, "%d,%s,%s" % (self.rng.randint(0, 7), self.zp_operand(), target), 3)

    def s_branch(self):
        m = self.rng.choice(COND_BRANCH + ["bra", "bsr"])
        target = None
        if self.rng.random() < 0.55:
            target = self.backward(self.loc + 2 - 128)
        if target is None:
            target = self.forward(self.loc + 2 + 127)
        self.statement(m, target, 2)

    def s_call(self):
        """jsr/jmp/bsr/bra to a known label: shortest form; jsr/jmp forward:
        extended; indexed forms through the register/memory encoder."""
        r = self.rng.random()
        m = self.rng.choice(["jsr", "jmp"])
        if r < 0.5 and self.funcs:
            if self.rng.random() < 0.3:
                m = self.rng.choice(["bsr", "bra"])
            name, addr = self.rng.choice(self.funcs[-40:])
            d = addr - (self.loc + 2)
            self.statement(m, name, 2 if -128 <= d <= 127 else 3)
        elif r < 0.75:
            self.statement(m, self.forward(), 3)
        elif r < 0.85:
            self.statement(m, ",x", 1)
        elif r < 0.93:
            self.statement(m, "%d,x" % self.rng.randint(1, 255), 2)
        else:
            off = self.rng.choice(self.data_labels)[0] if self.data_labels else "$1000"
            self.statement(m, off + ",x", 3)

    def s_data(self):
        r = self.rng.random()
        if r < 0.3:
            items = []
            size = 0
            for _ in range(self.rng.randint(1, 8)):
                k = self.rng.random()
                if k < 0.5:
                    items.append("$%02X" % self.rng.randint(0, 255))
                elif k < 0.7:
                    items.append(str(self.rng.randint(-128, 255)))
                elif k < 0.8:
                    items.append("'%s'" % self.rng.choice("abcxyz019"))
                else:
                    items.append("K%d" % self.rng.randint(0, 7))
                size += 1
            self.statement(self.rng.choice(["db", "fcb"]), ",".join(items), size)
        elif r < 0.5:
            text = self.words(1, 4)
            esc = self.rng.choice(["", "\\n", "\\t", "\\x41", "\\\\"])
            s = '"%s%s"' % (text, esc)
            tail = ",0" if self.rng.random() < 0.6 else ""
            self.statement("db", s + tail, unescaped_len(text + esc) + (1 if tail else 0))
        elif r < 0.58:
            text = self.words(1, 3)
            self.statement("fcc", "'%s'" % text, len(text))
        elif r < 0.78:
            items = []
            for _ in range(self.rng.randint(1, 4)):
                k = self.rng.random()
                if k < 0.35 and self.code_labels:
                    items.append(self.rng.choice(self.code_labels)[0])
                elif k < 0.5:
                    items.append(self.forward())
                elif k < 0.8:
                    items.append("$%04X" % self.rng.randint(0, 0xFFFF))
                else:
                    items.append(str(self.rng.randint(-32768, 65535)))
            self.statement(self.rng.choice(["dw", "dw", "fdb", "fcw"]), ",".join(items), 2 * len(items))
        elif r < 0.88:
            items = [str(self.rng.randint(-2**31, 2**31 - 1)) if self.rng.random() < 0.5
                     else "$%08X" % self.rng.getrandbits(32)
                     for _ in range(self.rng.randint(1, 3))]
            self.statement("dd", ",".join(items), 4 * len(items))
        else:
            n = self.rng.randint(1, 12)
            self.statement(self.rng.choice(["ds", "rmb"]), str(n), n)

    def s_misc(self):
        r = self.rng.random()
        if r < 0.3:
            n = self.rng.randint(1, 4)
            self.statement("nop", str(n) if n > 1 else "", n)
        elif r < 0.45:
            n = self.rng.choice([2, 4, 8])
            pad = n - (self.loc % n)
            self.statement("align", str(n) if n != 2 or self.rng.random() < 0.5 else "", pad,
                           nolabel=True)
        elif r < 0.7:
            # a conditional block: FEAT_ON is 1, FEAT_OFF 0, DEBUG undefined
            on = self.rng.random() < 0.5
            cond = self.rng.choice(["FEAT_ON", "FEAT_ON&1", "K1>K0"]) if on else \
                self.rng.choice(["FEAT_OFF", "DEBUG", "K0>K1"])
            self.put("\tif\t" + cond)
            skipped = []
            for _ in range(self.rng.randint(1, 3)):
                skipped.append("\t" + self.rng.choice(INHERENT))
            if on:
                self.statement("lda", "#1", 2, comment="enabled")
                for s in skipped:
                    self.statement(s.strip(), "", 1)
            else:
                for s in skipped:
                    self.put(s)
                self.put("\telse")
                self.statement("clra", "", 1, comment="disabled")
            self.put("\tendif")
        elif r < 0.85:
            self.setcount += 1
            if self.rng.random() < 0.5:
                self.put("count\tset\tcount+1")
            else:
                self.put("count = count+%d" % self.rng.randint(1, 3))
        else:
            name = self.fresh("E")
            back = self.backward(0)
            val = "%s-%s" % (back, self.code_labels[0][0]) if back else "$%04X" % self.rng.randint(0, 0xFFFF)
            self.put("%s\tequ\t%s" % (name, val))

    def s_quiet(self):
        """A line that emits nothing: comments, blanks, labels."""
        r = self.rng.random()
        if r < 0.45:
            self.put("; " + self.words(2, 9))
        elif r < 0.6:
            self.put("* " + self.words(2, 6))
        elif r < 0.85:
            self.put("")
        elif r < 0.95:
            self.put("\t\t; " + self.words(1, 6))
        else:
            name = self.fresh()
            self.put(name + (":" if self.rng.random() < 0.3 else ""))
            self.define_here(name)

    def start_function(self):
        name = "f%04d_%s" % (len(self.funcs), self.rng.choice(WORDS))
        self.put("")
        self.put(";" + "-" * 40)
        self.put("; %s: %s" % (name, self.words(3, 8)))
        self.put(";" + "-" * 40)
        self.statement(self.rng.choice(["ldx", "lda"]), self.imm_operand(), 2, label=name)
        self.funcs.append((name, self.loc - 2))

    def end_function(self):
        self.statement("rts", "", 1)
        if self.rng.random() < 0.35:
            self.data_table()

    def data_table(self):
        name = self.fresh("T")
        self.put("")
        self.put("; table %s" % self.words(1, 3))
        self.resolve_and_carry(name)
        for _ in range(self.rng.randint(1, 6)):
            self.s_data()
        self.data_labels.append((name, self.table_addr))
        if len(self.data_labels) > 200:
            del self.data_labels[:100]

    def resolve_and_carry(self, name):
        # the table label goes on the first data line
        self.carry_label = None
        lab = self.resolve_pending(0)
        if lab is not None:
            self.put(lab)
            self.define_here(lab)
        self.carry_label = name
        self.table_addr = self.loc

    # ----------------------------------------------------------------- body
    def expected_loc(self):
        return CODE_START + self.span * self.lines_done / self.total_lines

    def one(self, extra=None):
        """One step of the program body."""
        ahead = self.loc - self.expected_loc()
        if ahead > 48 and self.rng.random() < 0.85:
            return self.s_quiet()
        if ahead < -256 and self.rng.random() < 0.5:
            return self.s_data()
        if extra is not None and extra():
            return None
        r = self.rng.random()
        if r < 0.20:
            self.s_quiet()
        elif r < 0.38:
            self.s_inherent()
        elif r < 0.58:
            self.s_general()
        elif r < 0.66:
            self.s_rmw()
        elif r < 0.70:
            self.s_bit()
        elif r < 0.74:
            self.s_bit_branch()
        elif r < 0.84:
            self.s_branch()
        elif r < 0.89:
            self.s_call()
        elif r < 0.96:
            self.s_data()
        else:
            self.s_misc()
        return None

    def body(self, nlines, extra=None, func_len=(30, 140)):
        """Write about `nlines` lines of functions into the current sink."""
        stop = len(self.sink.lines) + nlines
        left = 0
        while len(self.sink.lines) < stop:
            if left <= 0:
                if self.funcs:
                    self.end_function()
                self.start_function()
                left = self.rng.randint(*func_len)
            self.one(extra)
            left -= 1
        self.statement("rts", "", 1)
        self.flush_pending()

    # --------------------------------------------------------------- header
    def header(self, title):
        self.put("; %s" % title)
        self.put("; generated by bench/gen_bench.py; do not edit")
        self.put("")
        self.put("\ttitle\t\"%s\"" % title)
        self.put("IOBASE\tequ\t$1000")
        for i in range(8):
            self.put("K%d\tequ\t%d" % (i, [0, 1, 2, 3, 7, 15, 100, 200][i]))
        self.put("FEAT_ON\tequ\t1")
        self.put("FEAT_OFF\tequ\t0")
        self.put("count\tset\t0")
        for i in range(16):
            name = "P%s" % "ABCDEFGHIJKLMNOP"[i]
            self.put("%s\tequ\t$%02X" % (name, i + 1))   # never 0: "0,x" is shorter
            self.zp.append(name)
        self.put("")
        self.put("; zero-page variables")
        self.put("\tbss")
        self.put("\torg\t$40")
        for i in range(40):
            name = "zv%02d" % i
            self.put("%s\tds\t%d" % (name, 2 if i % 4 == 0 else 1))
            self.zp.append(name)
        self.put("\tcode")
        self.put("\torg\t$%04X" % CODE_START)
        self.put("")
        self.statement("rsp", "", 1, label="main")

    def tail(self):
        self.put("")
        self.put("; reset and interrupt vectors")
        self.put("\torg\t$%04X" % VECTORS)
        self.put("\tdw\tmain,main,main,main,main")
        self.put("\tend\tmain")

    TAIL_LINES = 5


def write(sink):
    os.makedirs(os.path.dirname(sink.path) or ".", exist_ok=True)
    with open(sink.path, "w", newline="\n") as f:
        f.write("\n".join(sink.lines))
        f.write("\n")


# ------------------------------------------------------------------ programs
def make_prog(outdir, nlines):
    span = (CODE_END_60K - CODE_START) * nlines // 60000
    g = Gen(seed=6805, span_bytes=span, total_lines=nlines)
    g.sink = Sink(os.path.join(outdir, "prog%dk.a05" % (nlines // 1000)))
    g.header("benchmark program, %d lines" % nlines)
    g.body(nlines - len(g.sink.lines) - Gen.TAIL_LINES - 60)
    # pad with comment lines to the exact count
    while len(g.sink.lines) < nlines - Gen.TAIL_LINES:
        g.put("; " + g.words(2, 6))
    g.tail()
    assert len(g.sink.lines) == nlines, (len(g.sink.lines), nlines)
    assert g.loc < VECTORS, hex(g.loc)
    write(g.sink)
    return {"file": os.path.basename(g.sink.path), "lines": nlines, "end": g.loc,
            "labels": g.expected,
            "note": "%d lines, code $%04X-$%04X" % (nlines, CODE_START, g.loc)}


# Macros: (name, parameters, body lines, size of one expansion given the
# arguments and the location of the call).
MACROS = [
    ("m_copy", "src,dst,n", [
        "\tlocal\tagain",
        "\tldx\t#n",
        "again\tlda\tsrc,x",
        "\tsta\tdst,x",
        "\tdecx",
        "\tbne\tagain",
    ], lambda a, loc: 9),
    ("m_st16", "addr,val", [
        "\tlda\t#hi(val)\t; high byte first",
        "\tsta\taddr",
        "\tlda\t#lo(val)",
        "\tsta\taddr+1",
    ], lambda a, loc: 8),
    ("m_add16", "dst,src", [
        "\tlda\tdst+1",
        "\tadd\tsrc+1",
        "\tsta\tdst+1",
        "\tlda\tdst",
        "\tadc\tsrc",
        "\tsta\tdst",
    ], lambda a, loc: 12),
    ("m_spin", "count", [
        "\tlocal\tspin",
        "\tlda\t#count",
        "spin\tdeca",
        "\tbne\tspin",
    ], lambda a, loc: 5),
    ("m_callv", "fn,arg", [
        "\tlda\t#arg",
        "\tjsr\tfn",
    ], None),   # size depends on the reach of the call
    ("m_sum", "a,b,c", [
        "\tlda\ta",
        "\tif\t\\0 < 2",
        "\texitm",
        "\tendif",
        "\tadd\tb",
        "\tif\t\\0 < 3",
        "\texitm",
        "\tendif",
        "\tadd\tc",
    ], lambda a, loc: 2 * min(len(a), 3)),
    ("m_push", "v", [
        "\tlda\tv",
        "\tsta\t,x",
        "\tincx",
    ], lambda a, loc: 4),
    ("m_push2", "a,b", [
        "\tm_push\ta",
        "\tm_push\tb",
    ], lambda a, loc: 8),
    ("m_max", "a,b", [
        "\tlocal\tskip",
        "\tlda\ta",
        "\tcmp\tb",
        "\tbhs\tskip",
        "\tlda\tb",
        "skip\tsta\ta",
    ], lambda a, loc: 10),
    ("m_wbit", "bitno,addr", [
        "\tlocal\tpoll,done",
        "poll\tbrclr\tbitno,addr,done",
        "\tbset\tbitno,addr",
        "\tbra\tpoll",
        "done\tbclr\tbitno,addr",
    ], lambda a, loc: 9),
    ("m_tab", "p,q,r", [
        "\tdb\tp,q,r",
        "\tdw\tp*256+q",
    ], lambda a, loc: 5),
    ("m_str", "text", [
        "\tfcc\ttext",
        "\tdb\t0",
    ], lambda a, loc: unescaped_len(a[0][1:-1]) + 1),
    ("m_clear", "base,n", [
        "\tlocal\tloop,out",
        "\tldx\t#n",
        "\tbeq\tout",
        "loop\tclr\tbase-1,x",
        "\tdecx",
        "\tbne\tloop",
        "out\tequ\t*",
    ], lambda a, loc: 2 + 2 + 2 + 1 + 2),
]

# macros that expand other macros (their expansion counts more serials)
NESTED = {"m_push2": 2}


def make_macros(outdir):
    nlines = 16000
    g = Gen(seed=2205, span_bytes=0xE400, total_lines=nlines)
    g.sink = Sink(os.path.join(outdir, "macros.a05"))
    g.header("macro-heavy benchmark")
    g.put("")
    g.put("; macro definitions")
    for name, params, lines, _ in MACROS:
        g.put("")
        g.put("; %s %s" % (name, params))
        g.put("%s\tmacro\t%s" % (name, params))
        g.sink.lines.extend(lines)
        g.lines_done += len(lines)
        g.put("\tendm")
    calls = [0]

    def call():
        if g.rng.random() >= 0.62:
            return False
        name, params, _, size_of = g.rng.choice(MACROS)
        nparams = len(params.split(","))
        zp = lambda: g.rng.choice(g.zp[16:])   # noqa: E731 (the bss variables)
        if name == "m_copy":
            args = [zp(), zp(), str(g.rng.randint(1, 8))]
        elif name == "m_st16":
            args = [zp(), "$%04X" % g.rng.randint(0, 0xFFFF)]
        elif name in ("m_add16", "m_max", "m_push2"):
            args = [zp(), zp()]
        elif name == "m_spin":
            args = [str(g.rng.randint(1, 255))]
        elif name == "m_callv":
            if not g.funcs:
                return False
            args = [g.rng.choice(g.funcs[-30:])[0], "$%02X" % g.rng.randint(0, 255)]
        elif name == "m_sum":
            args = [zp() for _ in range(g.rng.randint(1, 3))]
        elif name == "m_push":
            args = [zp()]
        elif name == "m_wbit":
            args = [str(g.rng.randint(0, 7)), zp()]
        elif name == "m_tab":
            args = [str(g.rng.randint(0, 255)) for _ in range(3)]
        elif name == "m_str":
            args = ['"%s"' % g.words(1, 3)]
        else:  # m_clear
            args = [zp(), str(g.rng.randint(1, 4))]
        assert len(args) <= nparams
        if size_of is None:
            fn = dict(g.funcs)[args[0]]
            d = fn - (g.loc + 2 + 2)
            size = 2 + (2 if -128 <= d <= 127 else 3)
        else:
            size = size_of(args, g.loc)
        sep = g.rng.choice([",", ", "])
        comment = ""      # a comment would become part of the last argument
        if name in ("m_push", "m_spin") and g.rng.random() < 0.3:
            comment = "; " + g.words(1, 3)   # becomes part of the last argument
        g.statement(name, sep.join(args), size, comment=comment, label=None)
        # statement() may have put a label on the call line: a call carries none
        line = g.sink.lines[-1]
        if not line.startswith(("\t", " ")):
            lab, rest = line.split(None, 1)
            g.sink.lines[-1] = "\t" + rest
            g.sink.lines.insert(len(g.sink.lines) - 1, lab)
            g.lines_done += 1
        calls[0] += 1
        g.macro_serial += 1 + NESTED.get(name, 0)
        return True

    g.body(nlines - len(g.sink.lines) - Gen.TAIL_LINES - 60, extra=call, func_len=(40, 120))
    while len(g.sink.lines) < nlines - Gen.TAIL_LINES:
        g.put("; " + g.words(2, 6))
    g.tail()
    assert g.loc < VECTORS, hex(g.loc)
    assert g.macro_serial < 32767
    write(g.sink)
    return {"file": "macros.a05", "lines": len(g.sink.lines), "end": g.loc,
            "labels": g.expected,
            "note": "%d lines, %d macro calls (%d expansions), code up to $%04X"
                    % (len(g.sink.lines), calls[0], g.macro_serial, g.loc)}


def make_includes(outdir):
    g = Gen(seed=1919, span_bytes=0xD000, total_lines=48000)
    main = Sink(os.path.join(outdir, "includes.a05"))
    g.sink = main
    g.header("include-heavy benchmark")
    sinks = [main]
    datafiles = 0
    nmods = 360

    def module(path, depth, index):
        nonlocal datafiles
        outer = g.sink
        s = Sink(os.path.join(outdir, path))
        sinks.append(s)
        g.sink = s
        g.put("; %s: %s" % (path, g.words(3, 7)))
        g.put("")
        g.body(g.rng.randint(15, 90), func_len=(10, 40))
        if depth < 6 and (index % 7 == 0 or (depth > 0 and g.rng.random() < 0.6)):
            sub = "inc/sub%d/m%03d_%d.a05" % (depth + 1, index, depth + 1)
            g.put("")
            g.put("\tinclude\t\"%s\"" % sub)
            module(sub, depth + 1, index)
            g.body(g.rng.randint(5, 30), func_len=(5, 20))
        if index % 40 == 3 and depth == 0:
            # a binary data file included as bytes
            data = bytes(random.Random(index).getrandbits(8) for _ in range(64))
            name = "inc/data/blk%03d.bin" % index
            os.makedirs(os.path.join(outdir, "inc/data"), exist_ok=True)
            with open(os.path.join(outdir, name), "wb") as f:
                f.write(data)
            g.put("\tinclude\t\"%s\"" % name)
            g.loc += len(data)
            datafiles += 1
        g.sink = outer

    for i in range(nmods):
        g.put("")
        g.put("; module %d" % i)
        g.put("\tinclude\t\"inc/m%03d.a05\"" % i)
        module("inc/m%03d.a05" % i, 0, i)
        if i % 5 == 0:
            g.body(g.rng.randint(3, 12), func_len=(3, 10))
    g.tail()
    assert g.loc < VECTORS, hex(g.loc)
    for s in sinks:
        write(s)
    lines = sum(len(s.lines) for s in sinks)
    return {"file": "includes.a05", "lines": lines, "end": g.loc,
            "labels": g.expected,
            "note": "%d lines in %d files (%d source includes), %d data files, code up to $%04X"
                    % (lines, len(sinks), len(sinks) - 1, datafiles, g.loc)}


def make_labels(outdir, count=50000):
    """50,000 labels defined in sorted order (one nop each), then each used
    once: the shape that turns an unbalanced tree quadratic."""
    path = os.path.join(outdir, "labels.a05")
    lines = ["; %d labels defined in sorted order, each used once" % count,
             "; generated by bench/gen_bench.py; do not edit",
             "", "\torg\t$%04X" % CODE_START]
    expected = {}
    for i in range(count):
        name = "L%05d" % i
        expected[name] = CODE_START + i
        lines.append("%s\tnop" % name)
    lines.append("")
    for i in range(count):
        lines.append("check\tset\tL%05d" % i)
    lines.append("\tend")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    assert CODE_START + count < VECTORS
    return {"file": "labels.a05", "lines": len(lines), "end": CODE_START + count, "labels": expected,
            "note": "%d lines, %d labels in sorted order, code up to $%04X"
                    % (len(lines), count, CODE_START + count)}


def check(qz05, outdir, info):
    """Assemble one source in a scratch copy of OUTDIR with a symbol table and
    compare every label with the address the generator planned for it."""
    import re
    import shutil
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory(prefix="qz05-gen-") as tmp:
        work = os.path.join(tmp, "src")
        shutil.copytree(outdir, work)
        proc = subprocess.run([qz05, "-q", "-t", "-onul", info["file"]], cwd=work,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if proc.returncode != 0:
            out = proc.stdout.decode("latin-1")
            return "exit %d\n%s" % (proc.returncode, out[:2000])
        lst = os.path.join(work, os.path.splitext(info["file"])[0] + ".lst")
        got = {}
        with open(lst, encoding="latin-1") as f:
            for line in f:
                m = re.match(r"\s*(\S+) : \$([0-9a-fA-F]+)", line)
                if m:
                    got[m.group(1)] = int(m.group(2), 16)
    bad = [(n, a, got.get(n)) for n, a in info["labels"].items() if got.get(n) != a]
    if bad:
        return "%d labels off, first: %s planned $%04X, assembled %s" % (
            len(bad), bad[0][0], bad[0][1],
            "missing" if bad[0][2] is None else "$%04X" % bad[0][2])
    return None


def main(argv):
    args = argv[1:]
    qz05 = None
    if len(args) == 3 and args[0] == "--check":
        qz05 = os.path.abspath(args[1])
        args = args[2:]
    if len(args) != 1:
        sys.stderr.write("usage: gen_bench.py [--check QZ05] OUTDIR\n")
        return 2
    out = args[0]
    os.makedirs(out, exist_ok=True)
    infos = [make_prog(out, n) for n in (10000, 20000, 40000, 60000)]
    infos.append(make_macros(out))
    infos.append(make_includes(out))
    infos.append(make_labels(out))
    failed = 0
    for info in infos:
        print("%-13s %s" % (info["file"] + ":", info["note"]))
        if qz05:
            err = check(qz05, out, info)
            if err:
                failed += 1
                print("  FAILED: %s" % err)
            else:
                print("  assembles with exit 0; all %d labels where planned" % len(info["labels"]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
