#!/usr/bin/env python3
"""The language server as a client sees it: starts `qz05 --lsp`, opens a
program of two files (a main source whose line has an error, and the
include it reads from the disk), and checks each answer exactly: the
diagnostics of both files, a definition across the include, the
references, hovers, the outline, completions, inlay hints, a change that
mends the error (an empty list), a save, the include opened on its own
(answered through its main program), a flood of changes and requests
(one assembly), a request cancelled, malformed messages (errors, and the
server goes on), the UTF-8 positions a client may ask for, the project
file, and shutdown and exit.

    tests/lsp/protocol_test.py build/qz05

Standard library only; every wait is bounded.
"""
import json
import os
import sys
import tempfile
import unittest

import lsp_client

QZ05 = None
TIMEOUT = 20

MAIN = ('; a program of two files\n'
        '        org     $100\n'
        '        include "defs.inc"\n'
        'start   lda     #COUNT\n'
        '        jsr     delay\n'
        '        db      "\u00e9",PORTB\n'
        '        bra     start\n'
        '        end     start\n')
DEFS = ('COUNT   equ     5\n'
        'PORTA   equ     $00\n'
        'delay   ldx     #COUNT\n'
        'again   decx\n'
        '        bne     again\n'
        '        rts\n')


def Client(root, capabilities=None, options=None):
    """A server started as the tests start it, with an initialize done."""
    return lsp_client.Client(QZ05, root, capabilities, options, timeout=TIMEOUT)


def span(line, begin, end):
    return {"start": {"line": line, "character": begin}, "end": {"line": line, "character": end}}


class Protocol(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        with open(os.path.join(self.root, "main.a05"), "w") as f:
            f.write(MAIN)
        with open(os.path.join(self.root, "defs.inc"), "w") as f:
            f.write(DEFS)
        self.c = Client(self.root)

    def tearDown(self):
        self.c.dispose()
        self.folder.cleanup()

    def test_a_session(self):
        c = self.c
        caps = c.result["capabilities"]
        self.assertEqual(caps["positionEncoding"], "utf-16")
        self.assertEqual(caps["textDocumentSync"], {"openClose": True, "change": 2, "save": {"includeText": False}})
        self.assertEqual(c.result["serverInfo"]["name"], "qz05")

        # The main source with an error; the include is read from the disk.
        c.open("main.a05", MAIN)
        main = c.diagnostics("main.a05")
        self.assertEqual(main["version"], 1)
        # The use of PORTB follows a two-byte character, one UTF-16 unit.
        self.assertEqual(main["diagnostics"], [{
            "range": span(5, 20, 25), "severity": 1, "source": "qz05", "code": 15,
            "message": "Undefined label 'PORTB'"}])
        self.assertEqual(c.diagnostics("defs.inc")["diagnostics"], [])

        # A definition across the include, and the references of a name.
        self.assertEqual(c.request("textDocument/definition", c.at("main.a05", 4, 18)),
                         [{"uri": c.uri("defs.inc"), "range": span(2, 0, 5)}])
        refs = c.request("textDocument/references",
                         dict(c.at("defs.inc", 0, 2), context={"includeDeclaration": True}))
        self.assertEqual(sorted((r["uri"].rsplit("/", 1)[1], r["range"]["start"]["line"],
                                 r["range"]["start"]["character"]) for r in refs),
                         [("defs.inc", 0, 0), ("defs.inc", 2, 17), ("main.a05", 3, 17)])
        refs = c.request("textDocument/references",
                         dict(c.at("main.a05", 3, 19), context={"includeDeclaration": False}))
        self.assertEqual(len(refs), 2)
        # On the include line, the definition is the file.
        self.assertEqual(c.request("textDocument/definition", c.at("main.a05", 2, 20)),
                         [{"uri": c.uri("defs.inc"), "range": span(0, 0, 0)}])

        # Hovers: a name, a mnemonic, a statement's bytes.
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 3, 18)), {
            "contents": {"kind": "plaintext", "value": "constant (equ) COUNT = $0005 (5)\n\ndefined at defs.inc:1"},
            "range": span(3, 17, 22)})
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 3, 9))["contents"]["value"],
                         "lda at $0106: a6 05 (2 bytes)\n\nimmediate, cycles 2 (HMOS), 2 (HC05)")
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 4, 9))["contents"]["value"],
                         "jsr at $0108: ad f6 (2 bytes)\n\nrelative, cycles 8 (HMOS), 6 (HC05)")
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 4, 18))["contents"]["value"],
                         "label (code) delay = $0100 (256)\n\ndefined at defs.inc:3")
        self.assertIsNone(c.request("textDocument/hover", c.at("main.a05", 0, 3)))

        # The outline of the include, in its order.
        symbols = c.request("textDocument/documentSymbol", {"textDocument": {"uri": c.uri("defs.inc")}})
        self.assertEqual([(s["name"], s["kind"], s["detail"], s["selectionRange"]) for s in symbols], [
            ("COUNT", 14, "$0005 (5)", span(0, 0, 5)), ("PORTA", 14, "$0000 (0)", span(1, 0, 5)),
            ("delay", 12, "$0100 (256)", span(2, 0, 5)), ("again", 12, "$0102 (258)", span(3, 0, 5))])

        # Completion after "de": the names with their values, the mnemonics.
        c.notify("textDocument/didChange", {"textDocument": {"uri": c.uri("main.a05"), "version": 2},
                                            "contentChanges": [{"range": span(7, 0, 0), "text": "        de\n"}]})
        items = c.request("textDocument/completion", c.at("main.a05", 7, 10))["items"]
        labels = {i["label"]: (i["kind"], i["detail"]) for i in items}
        self.assertEqual(labels["delay"], (3, "= $0100 (256)"))
        self.assertEqual(labels["decx"], (14, "instruction"))
        self.assertNotIn("COUNT", labels)
        self.assertTrue(all(k.lower().startswith("de") for k in labels))
        c.notify("textDocument/didChange", {"textDocument": {"uri": c.uri("main.a05"), "version": 3},
                                            "contentChanges": [{"range": span(7, 0, 0) | {"end": {"line": 8, "character": 0}}, "text": ""}]})

        # Inlay hints: each code line's address and bytes at its end.
        hints = c.request("textDocument/inlayHint", {"textDocument": {"uri": c.uri("main.a05")},
                                                      "range": span(0, 0, 0) | {"end": {"line": 20, "character": 0}}})
        self.assertEqual([(h["position"], h["label"]) for h in hints], [
            ({"line": 3, "character": 22}, "0106: a6 05"), ({"line": 4, "character": 21}, "0108: ad f6"),
            ({"line": 5, "character": 25}, "010A: c3 a9 00"), ({"line": 6, "character": 21}, "010D: 20 f7")])

        # The change that mends the error: an empty list.
        c.notify("textDocument/didChange", {"textDocument": {"uri": c.uri("main.a05"), "version": 4},
                                            "contentChanges": [{"range": span(5, 20, 25), "text": "PORTA"}]})
        fixed = c.diagnostics("main.a05", version=4)
        self.assertEqual((fixed["version"], fixed["diagnostics"]), (4, []))
        # A save assembles again (an include may have changed on the disk)
        # and publishes again.
        c.notify("textDocument/didSave", {"textDocument": {"uri": c.uri("main.a05")}})
        self.assertEqual(c.diagnostics("main.a05", version=4)["diagnostics"], [])
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 5, 9))["contents"]["value"],
                         "db at $010A: c3 a9 00 (3 bytes)")

        # The include opened on its own: answered through the main program.
        c.open("defs.inc", DEFS)
        self.assertEqual(c.diagnostics("defs.inc", version=1)["diagnostics"], [])
        self.assertEqual(c.request("textDocument/hover", c.at("defs.inc", 2, 9))["contents"]["value"],
                         "ldx at $0100: ae 05 (2 bytes)\n\nimmediate, cycles 2 (HMOS), 2 (HC05)")
        # An error in the include, opened and changed, is published there.
        c.notify("textDocument/didChange", {"textDocument": {"uri": c.uri("defs.inc"), "version": 2},
                                            "contentChanges": [{"text": DEFS + "        lda     #300\n"}]})
        self.assertEqual([(d["range"], d["code"], d["message"], d["relatedInformation"][0]["message"])
                          for d in c.diagnostics("defs.inc", version=2)["diagnostics"]],
                         [(span(6, 16, 20), 14,
                           "Value 300 not within allowed range (an immediate byte takes -128 to 255)",
                           "included from here")])

        self.assertEqual(c.close(), 0)
        self.assertRegex(c.stderr, r"assembled .*main\.a05 in [0-9.]+ ms")

    def test_malformed_messages(self):
        c = self.c
        # Not JSON, JSON that is no request, an unknown method, bad params.
        c.write(b"Content-Length: 5\r\n\r\n{bad}")
        self.assertEqual(c.response(None)["error"]["code"], -32700)
        c.write(b"Content-Type: x\r\n\r\n")
        self.assertEqual(c.response(None)["error"]["code"], -32700)
        c.send([1, 2])
        self.assertEqual(c.response(None)["error"]["code"], -32600)
        self.assertEqual(c.request("no/such", {}, error=True)["code"], -32601)
        self.assertEqual(c.request("textDocument/hover", {"textDocument": 3}, error=True)["code"], -32602)
        self.assertEqual(c.request("textDocument/hover", {"textDocument": {"uri": "x"},
                                                          "position": {"line": "a"}}, error=True)["code"], -32602)
        self.assertEqual(c.request("initialize", {}, error=True)["code"], -32600)
        c.notify("textDocument/didChange", {"textDocument": {"uri": 7}})
        c.notify("textDocument/didOpen", {"textDocument": {"uri": c.uri("x.a05"), "text": 12}})
        # Positions past the text and far out of range answer nothing.
        c.open("main.a05", MAIN)
        c.diagnostics("main.a05")
        self.assertIsNone(c.request("textDocument/hover", c.at("main.a05", 900, 4)))
        self.assertIsNone(c.request("textDocument/hover", c.at("main.a05", -1, -4)))
        self.assertEqual(c.request("textDocument/definition", c.at("main.a05", 3, 10 ** 12)), [])
        # And the server goes on.
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 3, 18))["range"], span(3, 17, 22))
        self.assertEqual(c.request("shutdown", None), None)
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 3, 18), error=True)["code"], -32600)
        c.notify("exit", None)
        self.assertEqual(c.proc.wait(timeout=TIMEOUT), 0)

    def test_a_flood_of_changes(self):
        # 150 changes in one write (less than a pipe holds), each a whole
        # text, the even ones with the error: the server reads all that
        # waits before it assembles, so the flood costs one assembly after
        # the first (two if the pipe delivered it in pieces), and the
        # diagnostics published are the last text's.
        c = self.c
        c.open("main.a05", MAIN)
        c.diagnostics("main.a05")
        fixed = MAIN.replace("PORTB", "PORTA")
        flood = b""
        for version in range(2, 152):
            body = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": c.uri("main.a05"), "version": version},
                "contentChanges": [{"text": MAIN if version % 2 == 0 else fixed}]}}).encode()
            flood += b"Content-Length: %d\r\n\r\n" % len(body) + body
        c.write(flood)
        self.assertEqual(c.diagnostics("main.a05", version=151)["diagnostics"], [])
        self.assertEqual(c.request("textDocument/hover", c.at("main.a05", 5, 21))["contents"]["value"],
                         "constant (equ) PORTA = $0000 (0)\n\ndefined at defs.inc:2")
        self.assertEqual(c.close(), 0)
        self.assertIn(c.stderr.count("assembled "), (2, 3), c.stderr)

    def test_requests_in_a_flood(self):
        # 60 changes, each followed by a hover, and a request cancelled
        # while it waits: the hovers wait until all is read and are
        # answered after one assembly of the last text (two if the pipe
        # delivered the flood in pieces); the cancelled one gets its error.
        c = self.c
        c.open("main.a05", MAIN)
        c.diagnostics("main.a05")
        fixed = MAIN.replace("PORTB", "PORTA")
        flood = []
        for version in range(2, 62):
            flood.append({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": c.uri("main.a05"), "version": version},
                "contentChanges": [{"text": MAIN if version % 2 == 0 else fixed}]}})
            flood.append({"jsonrpc": "2.0", "id": 1000 + version, "method": "textDocument/hover",
                          "params": c.at("main.a05", 3, 18)})
        flood.append({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 1061}})
        c.write(b"".join(b"Content-Length: %d\r\n\r\n" % len(b) + b
                         for b in (json.dumps(m).encode() for m in flood)))
        self.assertEqual(c.response(1061)["error"]["code"], -32800)
        for version in range(2, 61):
            self.assertEqual(c.response(1000 + version)["result"]["contents"]["value"],
                             "constant (equ) COUNT = $0005 (5)\n\ndefined at defs.inc:1")
        self.assertEqual(c.diagnostics("main.a05", version=61)["diagnostics"], [])
        self.assertEqual(c.close(), 0)
        self.assertIn(c.stderr.count("assembled "), (2, 3), c.stderr)

    def test_exit_without_shutdown(self):
        self.c.notify("exit", None)
        self.assertEqual(self.c.proc.wait(timeout=TIMEOUT), 1)


class Positions(unittest.TestCase):
    def test_utf8_when_the_client_takes_it(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "defs.inc"), "w") as f:
                f.write(DEFS)
            c = Client(root, {"general": {"positionEncodings": ["utf-8", "utf-16"]}})
            try:
                self.assertEqual(c.result["capabilities"]["positionEncoding"], "utf-8")
                c.open("main.a05", MAIN)
                self.assertEqual(c.diagnostics("main.a05")["diagnostics"][0]["range"], span(5, 21, 26))
                self.assertEqual(c.close(), 0)
            finally:
                c.dispose()


class Configuration(unittest.TestCase):
    def test_programs_and_options_from_the_project_file(self):
        # Two programs of one include, one with -D, the other with the
        # HC05 timing; the include opened alone is answered through the
        # first.
        with tempfile.TemporaryDirectory() as root:
            files = {
                "qz05.json": json.dumps({"programs": [{"main": "a.a05", "options": ["-DSIZE=3"]},
                                                      {"main": "b.a05", "options": ["--cycles=hc05"]}],
                                         "options": ["-Ilib", "-l"]}),
                "a.a05": '        include "common.inc"\n        db      SIZE\n',
                "b.a05": 'SIZE    equ     0\n        include "common.inc"\n        bsr     *\n',
                "lib/common.inc": "        if      SIZE\n        nop\n        endif\n",
            }
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            c = Client(root)
            try:
                c.open("lib/common.inc", files["lib/common.inc"])
                self.assertEqual(c.diagnostics("lib/common.inc")["diagnostics"], [])
                self.assertEqual(c.diagnostics("a.a05")["diagnostics"], [])
                self.assertEqual(c.request("textDocument/hover", c.at("lib/common.inc", 1, 9))["contents"]["value"],
                                 "nop at $0000: 9d (1 byte)\n\ninherent, cycles 2 (HMOS), 2 (HC05)")
                # Assembled with --cycles=hc05: that count first, both right
                # (the bsr to page zero became a jsr direct).
                c.open("b.a05", files["b.a05"])
                self.assertEqual(c.diagnostics("b.a05")["diagnostics"], [])
                self.assertEqual(c.request("textDocument/hover", c.at("b.a05", 2, 9))["contents"]["value"],
                                 "bsr at $0000: bd 00 (2 bytes)\n\ndirect, cycles 5 (HC05), 7 (HMOS)")
                self.assertEqual(c.close(), 0)
                self.assertIn("option '-l' is not taken", c.stderr)
            finally:
                c.dispose()


if __name__ == "__main__":
    QZ05 = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
