#!/usr/bin/env python3
"""The playground in headless Chromium, driven by Selenium: the page is
served from the WebAssembly build folder on 127.0.0.1, a program with an
error is typed, the error must be marked on its line and listed in the
gnu form the command line writes, a click on it must move the cursor
there; the fixed program's hex dump, S-records and listing must be the
command line's; an option changed, an example loaded and a shared link
opened in a new tab must give the command line's results too. The last
screenshot is WEB_BUILD/screenshot.png.

    tests/web/browser_test.py WEB_BUILD QZ05_BINARY [--bench FILE]

With --bench, also times the assembly of FILE in the page (median of
five runs) and prints it.
"""
import base64
import functools
import json
import http.server
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[2]

WITH_ERROR = """\
PORTA   equ     $00
        org     $0300
start   lda     #$12
        bogus   PORTA
        bra     start
"""
FIXED = WITH_ERROR.replace("bogus", "sta  ")


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def equal(self, what, got, want):
        if got == want:
            self.passed += 1
            print("PASS", what)
        else:
            self.failed += 1
            print("FAIL %s:\n--- got\n%s\n--- want\n%s" % (what, got, want))


def command_line(binary, files, args):
    """The command line's run in a folder of its own: its outputs by name,
    and its standard error."""
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files.items():
            pathlib.Path(folder, name).write_bytes(data)
        env = dict(os.environ, LC_ALL="C")
        env.pop("INCLUDE", None)
        run = subprocess.run([binary] + args, cwd=folder, capture_output=True, env=env)
        outputs = {p.name: p.read_bytes() for p in pathlib.Path(folder).iterdir() if p.name not in files}
        return run.returncode, outputs, run.stderr.decode()


def hex_dump(data):
    """The page's hex dump: 16 bytes a line, offset, bytes, characters."""
    lines = []
    for at in range(0, len(data), 16):
        row = data[at:at + 16]
        shown = " ".join("%02X" % b for b in row).ljust(47)
        chars = "".join(chr(b) if 0x20 <= b < 0x7f else "." for b in row)
        lines.append("%04X  %s  |%s|" % (at, shown, chars))
    return "\n".join(lines)


def serve(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser():
    options = webdriver.ChromeOptions()
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1500,1100"):
        options.add_argument(arg)
    if os.path.exists("/usr/bin/chromium"):
        options.binary_location = "/usr/bin/chromium"
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver_path), options=options)


def wait_ready(driver):
    driver.execute_async_script("window.qz05Playground.ready.then(arguments[arguments.length - 1])")
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return window.qz05Playground.state.runs") > 0)


def settled(driver, runs_before):
    """Waits for a run after runs_before and the frame after it."""
    WebDriverWait(driver, 20).until(
        lambda d: d.execute_script("return window.qz05Playground.state.runs") > runs_before)
    driver.execute_async_script("requestAnimationFrame(() => setTimeout(arguments[arguments.length - 1], 0))")


def runs(driver):
    return driver.execute_script("return window.qz05Playground.state.runs")


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)


def type_program(driver, program):
    area = driver.find_element(By.ID, "source")
    before = runs(driver)
    area.send_keys(Keys.CONTROL, "a")
    area.send_keys(Keys.DELETE)
    area.send_keys(program)
    settled(driver, before)
    # Typing runs the assembler on the way; the last run must see it all.
    WebDriverWait(driver, 20).until(
        lambda d: d.execute_script("return window.qz05Playground.state.files[0].text") == program)
    driver.execute_script("window.qz05Playground.assembleNow()")


def check_error(driver, binary, checks):
    type_program(driver, WITH_ERROR)
    _, _, stderr = command_line(binary, {"prog.a05": WITH_ERROR.encode()},
                                ["--error-format=gnu", "-q", "prog.a05"])
    items = driver.find_elements(By.CSS_SELECTOR, "#diagnostics li.error")
    checks.equal("the error listed in the gnu form", [i.text for i in items], [stderr.splitlines()[0]])
    marked = driver.execute_script(
        "return [...document.querySelectorAll('#gutter span.error')].map(s => s.textContent)")
    checks.equal("the error marked on its line", marked, ["4"])
    items[0].click()
    cursor = driver.execute_script("return document.getElementById('source').selectionStart")
    lines = WITH_ERROR.split("\n")
    checks.equal("a click moves the cursor to the error", cursor, len(lines[0]) + len(lines[1]) + len(lines[2]) + 3 + 8)
    checks.equal("the exit code shown", driver.find_element(By.ID, "status").get_attribute("data-exit"), "3")


def check_outputs(driver, binary, checks, files, main, options, what):
    """The page's hex dump, S-records and listing against the command line's."""
    encoded = {name: data.encode() if isinstance(data, str) else data for name, data in files.items()}
    base = main.rsplit(".", 1)[0]
    rc, outputs, _ = command_line(binary, encoded, options + ["-l%s.lst" % base, "-o%s.s19" % base, "-s1",
                                                              "--symbols=%s.sym" % base, main])
    _, binary_out, _ = command_line(binary, encoded, options + ["-o%s.bin" % base, main])
    checks.equal(what + ": exit code", driver.find_element(By.ID, "status").get_attribute("data-exit"), str(rc))
    checks.equal(what + ": S-records", text_of(driver, "records"), outputs["%s.s19" % base].decode())
    checks.equal(what + ": listing", text_of(driver, "listing"), outputs["%s.lst" % base].decode())
    checks.equal(what + ": hex dump", text_of(driver, "hexdump"), hex_dump(binary_out["%s.bin" % base]))


CODE, DATA, UNUSED = [0xE6, 0x7E, 0x22], [0x2E, 0x86, 0xDE], [0xEE, 0xEE, 0xEE]


def memory_pixels(driver, addresses):
    return driver.execute_script("""
        const g = document.getElementById("memory").getContext("2d");
        return arguments[0].map(a => Array.from(g.getImageData(a & 255, a >> 8, 1, 1).data.slice(0, 3)));""",
                                 addresses)


def check_pictures(driver, checks):
    """The fixed program's memory picture, the address under the pointer
    and the symbol table."""
    pixels = memory_pixels(driver, [0x2FF, 0x300, 0x305, 0x306])
    checks.equal("the memory picture ($02FF-$0306)", pixels, [UNUSED, CODE, CODE, UNUSED])
    # The pointer at the middle of the cell of $0302 (the cells are
    # scaled to the canvas's box inside its border; a mouse event's place
    # is in whole pixels, and a cell is two of them).
    driver.execute_script("""
        const c = document.getElementById("memory"), r = c.getBoundingClientRect();
        const at = (start, cell, size) => Math.round(start + (cell + 0.5) / 256 * size);
        c.dispatchEvent(new MouseEvent("mousemove", {clientX: at(r.left + c.clientLeft, 2, c.clientWidth),
                                                     clientY: at(r.top + c.clientTop, 3, c.clientHeight)}));""")
    checks.equal("the address under the pointer", text_of(driver, "memory-address"), "$0302: code")
    rows = driver.execute_script(
        "return [...document.querySelectorAll('#symbols tbody tr')].map(r => [...r.cells].map(c => c.textContent))")
    checks.equal("the symbol table's names", [r for r in rows if r[0] in ("PORTA", "start")],
                 [["PORTA", "$0000", "constant"], ["start", "$0300", "label"]])


def check_example(driver, binary, checks):
    before = runs(driver)
    Select(driver.find_element(By.ID, "example")).select_by_value("keypad.a05")
    settled(driver, before)
    tabs = driver.execute_script("return window.qz05Playground.state.files.map(f => f.name)")
    checks.equal("the example's files as tabs", tabs, ["keypad.a05", "font.s19", "keypad.inc"])
    examples = ROOT / "examples"
    files = {name: (examples / name).read_bytes() for name in tabs}
    check_outputs(driver, binary, checks, files, "keypad.a05", ["-c"], "keypad.a05 with -c")


def check_link(driver, binary, checks):
    driver.find_element(By.ID, "share").click()
    WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "share-link").get_attribute("value"))
    link = driver.find_element(By.ID, "share-link").get_attribute("value")
    program = driver.execute_script("return window.qz05Playground.state.files.map(f => [f.name, f.text])")
    listing = text_of(driver, "listing")
    first = driver.current_window_handle
    driver.switch_to.new_window("tab")
    driver.get(link)
    wait_ready(driver)
    checks.equal("the link's program", driver.execute_script(
        "return window.qz05Playground.state.files.map(f => [f.name, f.text])"), program)
    checks.equal("the link's options", driver.find_element(By.ID, "opt-cycles").is_selected(), True)
    checks.equal("the link's listing", text_of(driver, "listing"), listing)
    # A link in the plain form (no deflate), made here, followed from the
    # page itself: only the fragment changes.
    follow(driver, plain_link(driver, {"files": [{"name": "plain.a05", "text": FIXED}], "noopt": True,
                                       "format": "s2"}))
    _, outputs, _ = command_line(binary, {"plain.a05": FIXED.encode()},
                                  ["-n", "-lplain.lst", "-oplain.hex", "-s2", "--symbols=plain.sym", "plain.a05"])
    checks.equal("a plain link's Intel hex", text_of(driver, "records"), outputs["plain.hex"].decode())
    checks.equal("a plain link's options", driver.find_element(By.ID, "opt-noopt").is_selected(), True)
    driver.close()
    driver.switch_to.window(first)


DATA_PROGRAM = """\
        org     $0200
        include "d.bin"
        fcb     $aa
"""
DATA_BYTES = bytes([0x00, 0xFF, 0x41, 0x0A, 0x80, 0x22])


def plain_link(driver, program):
    """The page's address with `program` packed in the plain form."""
    packed = base64.urlsafe_b64encode(json.dumps(program).encode()).decode().rstrip("=")
    return driver.current_url.split("#")[0] + "#j" + packed


def follow(driver, link):
    before = runs(driver)
    driver.get(link)
    settled(driver, before)


def check_data_file(driver, binary, checks):
    """A data file added from the disk: a tab of its own, kept as bytes,
    assembled as the command line assembles it."""
    follow(driver, plain_link(driver, {"files": [{"name": "data.a05", "text": DATA_PROGRAM}], "noopt": True}))
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder, "d.bin")
        path.write_bytes(DATA_BYTES)
        before = runs(driver)
        driver.find_element(By.ID, "upload").send_keys(str(path))
        settled(driver, before)
    tabs = driver.execute_script("return window.qz05Playground.state.files.map(f => [f.name, !!f.bytes])")
    checks.equal("the data file's tab", tabs, [["data.a05", False], ["d.bin", True]])
    files = {"data.a05": DATA_PROGRAM, "d.bin": DATA_BYTES}
    check_outputs(driver, binary, checks, files, "data.a05", ["-n"], "a program with a data file")
    checks.equal("the data in the memory picture ($01FF-$0207)", memory_pixels(driver, [0x1FF, 0x200, 0x206, 0x207]),
                 [UNUSED, DATA, DATA, UNUSED])


def bench(driver, source):
    """Times one call of the assembler on `source` as the page makes it
    (listing, S-records, symbol file), and a whole update of the page
    (that run, the binary one and showing the results)."""
    text = pathlib.Path(source).read_text(encoding="latin-1")
    name = pathlib.Path(source).name
    base = name.rsplit(".", 1)[0]
    calls, updates = driver.execute_script("""
        const p = window.qz05Playground, text = arguments[0], name = arguments[1], base = arguments[2];
        const files = {[name]: new TextEncoder().encode(text)};
        const args = ["-l" + base + ".lst", "-o" + base + ".s19", "-s1", "--symbols=" + base + ".sym", name];
        const calls = [], updates = [];
        for (let i = 0; i < 7; ++i) {
          const t = performance.now();
          const r = p.run(files, args);
          calls.push([performance.now() - t, r.exit]);
        }
        p.state.files.length = 1;
        p.state.files[0] = {name: name, text: text};
        for (let i = 0; i < 3; ++i) {
          const t = performance.now(); p.assembleNow(); updates.push(performance.now() - t);
        }
        return [calls, updates];""", text, name, base)
    print("bench: %s, one call in the browser: median %.1f ms of %s (exit %d)"
          % (name, statistics.median(c[0] for c in calls), ["%.0f" % c[0] for c in calls], calls[0][1]))
    print("bench: %s, a whole update of the page: median %.1f ms of %s"
          % (name, statistics.median(updates), ["%.0f" % t for t in updates]))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    web, binary = pathlib.Path(sys.argv[1]).resolve(), str(pathlib.Path(sys.argv[2]).resolve())
    server = serve(web)
    driver = browser()
    checks = Checks()
    try:
        driver.get("http://127.0.0.1:%d/index.html" % server.server_address[1])
        wait_ready(driver)
        check_error(driver, binary, checks)
        type_program(driver, FIXED)
        check_outputs(driver, binary, checks, {"prog.a05": FIXED}, "prog.a05", [], "the fixed program")
        check_pictures(driver, checks)
        before = runs(driver)
        driver.find_element(By.ID, "opt-cycles").click()
        settled(driver, before)
        check_outputs(driver, binary, checks, {"prog.a05": FIXED}, "prog.a05", ["-c"], "the fixed program with -c")
        check_example(driver, binary, checks)
        check_link(driver, binary, checks)
        check_data_file(driver, binary, checks)
        driver.save_screenshot(str(web / "screenshot.png"))
        if "--bench" in sys.argv:
            bench(driver, sys.argv[sys.argv.index("--bench") + 1])
    finally:
        driver.quit()
        server.shutdown()
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed or not checks.passed else 0


if __name__ == "__main__":
    sys.exit(main())
