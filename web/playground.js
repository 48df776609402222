// The QZ05 playground: the real assembler (qz05.js and qz05.wasm, built
// from the same sources as the command line) run on every change of the
// program or its options, with the listing, the object, the symbols and
// the memory picture kept in step. No server and no network: the page
// and everything it loads come from the same folder.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  const DEFAULT_MAIN = "prog.a05";
  const DEFAULT_PROGRAM = [
    "; Assembled as you type: try an error, then fix it.",
    "PORTA   equ     $00",
    "DDRA    equ     $04",
    "        org     $0300",
    "start   lda     #$ff",
    "        sta     DDRA",
    "loop    inc     PORTA",
    "        bra     loop",
    "        org     $1ffe",
    "        fdb     start",
    "",
  ].join("\n");

  // The program: its files in tab order, the first the main source. A
  // file holds text (edited here) or bytes (a data file added as it is).
  const state = {
    files: [{ name: DEFAULT_MAIN, text: DEFAULT_PROGRAM }],
    active: 0,
    result: null, // the last run's results (see assemble)
    binary: null, // the binary object of the last run that succeeded
    runs: 0,
  };
  let assembler = null;
  let pending = false;

  // ---------------------------------------------------------------- the assembler

  // Bytes from a string of the session's JSON, each character one byte.
  function bytesOf(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function fileBytes(file) {
    return file.bytes ? file.bytes : encoder.encode(file.text);
  }

  // One run of the assembler over `files` (name -> bytes) with `args`.
  function run(files, args) {
    const m = assembler.module;
    const cString = (text) => {
      const size = m.lengthBytesUTF8(text) + 1;
      const at = m._malloc(size);
      m.stringToUTF8(text, at, size);
      return at;
    };
    m._qz05_session_clear(assembler.session);
    for (const [name, data] of Object.entries(files)) {
      const namePtr = cString(name);
      const dataPtr = m._malloc(data.length || 1);
      m.HEAPU8.set(data, dataPtr);
      m._qz05_session_file(assembler.session, namePtr, dataPtr, data.length);
      m._free(dataPtr);
      m._free(namePtr);
    }
    for (const arg of args) {
      const at = cString(arg);
      m._qz05_session_argument(assembler.session, at);
      m._free(at);
    }
    const result = JSON.parse(m.UTF8ToString(m._qz05_session_run(assembler.session)));
    for (const name of Object.keys(result.files)) result.files[name] = bytesOf(result.files[name]);
    return result;
  }

  // The options of the form, as the command line takes them.
  function options() {
    const args = [];
    if ($("opt-cycles").checked) args.push("-c");
    if ($("opt-hc05").checked) args.push("--cycles=hc05");
    if ($("opt-noopt").checked) args.push("-n");
    for (const name of $("opt-defines").value.split(/[\s,]+/)) if (name) args.push("-D" + name);
    for (const extra of $("opt-extra").value.split(/\s+/)) if (extra) args.push(extra);
    return args;
  }

  function baseName() {
    return state.files[0].name.replace(/\.[^./]*$/, "").toLowerCase() || "prog";
  }

  // The names of the outputs the page asks for.
  function outputNames() {
    const base = baseName();
    const format = $("opt-format").value;
    return {
      listing: base + ".lst",
      records: base + (format === "s2" ? ".hex" : ".s19"),
      binary: base + ".bin",
      symbols: base + ".sym",
      format,
    };
  }

  // Assembles the program with the options: once for the listing, the
  // records and the symbols, and after a run that succeeded once more for
  // the binary object of the hex dump.
  function assemble() {
    const files = {};
    for (const f of state.files) files[f.name] = fileBytes(f);
    const names = outputNames();
    const main = state.files[0].name;
    const args = options();
    const started = performance.now();
    const result = run(files, [...args, "-l" + names.listing, "-o" + names.records,
      names.format === "s2" ? "-s2" : "-s1", "--symbols=" + names.symbols, main]);
    state.binary = null;
    if (result.exit === 0) {
      const binary = run(files, [...args, "-o" + names.binary, main]);
      state.binary = binary.files[names.binary] || new Uint8Array(0);
    }
    result.milliseconds = performance.now() - started;
    result.names = names;
    state.result = result;
    state.runs += 1;
    show(result);
  }

  // At most one run an animation frame; when the last update took long
  // (a large program), the next waits for a pause in the typing instead.
  const SLOW_UPDATE_MS = 50;
  const PAUSE_MS = 300;
  let lastUpdate = 0;
  let pauseTimer = 0;
  function schedule() {
    if (!assembler) return;
    if (lastUpdate > SLOW_UPDATE_MS) {
      clearTimeout(pauseTimer);
      pauseTimer = setTimeout(assembleTimed, PAUSE_MS);
      return;
    }
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      assembleTimed();
    });
  }

  function assembleTimed() {
    const started = performance.now();
    assemble();
    lastUpdate = performance.now() - started;
  }

  // ---------------------------------------------------------------- the results

  const text = (bytes) => (bytes ? decoder.decode(bytes) : "");

  function show(result) {
    const names = result.names;
    $("listing").textContent = text(result.files[names.listing]);
    $("records-title").textContent = names.format === "s2" ? "Intel hex" : "S-records";
    $("records").textContent = text(result.files[names.records]);
    $("hexdump").textContent = state.binary ? hexDump(state.binary) : "";
    $("console").textContent = asTerminal(text(bytesOf(result.stdout)) + text(bytesOf(result.stderr)));
    $("status").textContent = `exit ${result.exit} · ${result.milliseconds.toFixed(1)} ms`;
    $("status").dataset.exit = String(result.exit);
    showDiagnostics(result.diagnostics);
    showSymbols(result.symbols || []);
    drawMemory(result.memory || []);
    markGutter();
  }

  // The console as a terminal shows it: a carriage return starts the line
  // again (the progress lines overwrite each other).
  function asTerminal(console) {
    return console.split("\n").map((line) =>
      line.split("\r").reduce((shown, piece) => piece + shown.slice(piece.length), "")).join("\n");
  }

  function hex(value, digits) {
    return value.toString(16).toUpperCase().padStart(digits, "0");
  }

  // 16 bytes a line: the offset in the file, the bytes, the characters.
  function hexDump(bytes) {
    const lines = [];
    for (let at = 0; at < bytes.length; at += 16) {
      const row = Array.from(bytes.subarray(at, at + 16));
      const shown = row.map((b) => hex(b, 2)).join(" ").padEnd(47);
      const chars = row.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : ".")).join("");
      lines.push(`${hex(at, 4)}  ${shown}  |${chars}|`);
    }
    return lines.join("\n");
  }

  // The character offset in `lineText` of 1-based byte column `column`.
  function charOfColumn(lineText, column) {
    let bytes = 0;
    let i = 0;
    while (i < lineText.length && bytes < column - 1) {
      bytes += encoder.encode(lineText[i]).length;
      ++i;
    }
    return i;
  }

  // Moves the cursor to a place of the program (the file as opened).
  function goTo(file, line, column) {
    const index = state.files.findIndex((f) => f.name === file);
    if (index < 0 || line <= 0) return;
    selectTab(index);
    const area = $("source");
    const lines = area.value.split("\n");
    let at = 0;
    for (let i = 0; i < line - 1 && i < lines.length; ++i) at += lines[i].length + 1;
    if (column > 0 && line - 1 < lines.length) at += charOfColumn(lines[line - 1], column);
    area.focus();
    area.setSelectionRange(at, at);
    const top = (line - 1) * 18 - area.clientHeight / 2;
    area.scrollTop = Math.max(0, top);
    syncGutter();
  }

  function showDiagnostics(diagnostics) {
    const list = $("diagnostics");
    list.textContent = "";
    for (const d of diagnostics) {
      const item = document.createElement("li");
      item.className = "error";
      // The first line of the gnu form: FILE:LINE:COLUMN: error: MESSAGE.
      item.textContent = text(bytesOf(d.gnu)).split("\n")[0];
      item.dataset.file = d.file;
      item.dataset.line = String(d.line);
      item.dataset.column = String(d.column);
      item.addEventListener("click", () => goTo(d.file, d.line, d.column));
      list.appendChild(item);
      for (const n of d.notes) {
        const note = document.createElement("li");
        note.className = "note";
        const place = n.file ? `${n.file}:${n.line}:${n.column > 0 ? n.column + ":" : ""} ` : "";
        note.textContent = `${place}note: ${text(bytesOf(n.message))}`;
        note.addEventListener("click", () => goTo(n.file, n.line, n.column));
        list.appendChild(note);
      }
    }
    $("diag-count").textContent = diagnostics.length ? `(${diagnostics.length})` : "";
  }

  function showSymbols(symbols) {
    const body = $("symbols").tBodies[0];
    body.textContent = "";
    const sorted = [...symbols].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const s of sorted) {
      const row = body.insertRow();
      row.insertCell().textContent = text(bytesOf(s.name));
      row.insertCell().textContent = s.kind === "macro" ? "" : "$" + hex(s.value >>> 0, s.value >>> 0 > 0xffff ? 8 : 4);
      row.insertCell().textContent = s.kind;
    }
  }

  // ---------------------------------------------------------------- the memory picture

  const COLOURS = ["#eeeeee", "#2e86de", "#e67e22"];
  let memoryKinds = new Uint8Array(0x10000);

  function drawMemory(runs) {
    memoryKinds = new Uint8Array(0x10000);
    for (const [start, length, kind] of runs) memoryKinds.fill(kind, start, start + length);
    const canvas = $("memory");
    const g = canvas.getContext("2d");
    const image = g.createImageData(256, 256);
    const rgb = COLOURS.map((c) => [1, 3, 5].map((i) => parseInt(c.substr(i, 2), 16)));
    for (let a = 0; a < 0x10000; ++a) {
      const [r, gr, b] = rgb[memoryKinds[a]];
      image.data.set([r, gr, b, 255], a * 4);
    }
    // Drawn at 256 x 256 and scaled by the canvas's own size.
    canvas.width = 256;
    canvas.height = 256;
    g.putImageData(image, 0, 0);
  }

  function memoryPointer(event) {
    const canvas = $("memory");
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left - canvas.clientLeft) / canvas.clientWidth) * 256);
    const y = Math.floor(((event.clientY - box.top - canvas.clientTop) / canvas.clientHeight) * 256);
    if (x < 0 || x > 255 || y < 0 || y > 255) return;
    const address = y * 256 + x;
    $("memory-address").textContent = `$${hex(address, 4)}: ${["unused", "data", "code"][memoryKinds[address]]}`;
  }

  // ---------------------------------------------------------------- the editor

  // The line numbers beside the text, each error's and note's line marked.
  // The numbers are made again only when the count of lines changes.
  let gutterLines = 0;
  let gutterMarked = [];
  function markGutter() {
    const file = state.files[state.active];
    const gutter = $("gutter");
    if (file.bytes) return;
    const count = file.text.split("\n").length;
    if (count !== gutterLines) {
      const fragment = document.createDocumentFragment();
      for (let i = 1; i <= count; ++i) {
        const span = document.createElement("span");
        span.textContent = String(i);
        fragment.appendChild(span);
      }
      gutter.textContent = "";
      gutter.appendChild(fragment);
      gutterLines = count;
      gutterMarked = [];
    }
    for (const span of gutterMarked) {
      span.className = "";
      span.removeAttribute("title");
    }
    gutterMarked = [];
    const mark = (line, kind, message) => {
      const span = gutter.children[line - 1];
      if (!span || span.className === "error") return;
      span.className = kind;
      span.title = text(bytesOf(message));
      gutterMarked.push(span);
    };
    for (const d of (state.result && state.result.diagnostics) || []) {
      if (d.file === file.name && d.line > 0) mark(d.line, "error", d.message);
      for (const n of d.notes) if (n.file === file.name && n.line > 0 && n.line !== d.line) mark(n.line, "note", n.message);
    }
    syncGutter();
  }

  function syncGutter() {
    $("gutter").scrollTop = $("source").scrollTop;
  }

  function renderTabs() {
    const tabs = $("tabs");
    tabs.textContent = "";
    state.files.forEach((f, i) => {
      const tab = document.createElement("span");
      tab.className = "tab" + (i === state.active ? " active" : "");
      tab.textContent = f.name;
      tab.dataset.name = f.name;
      tab.addEventListener("click", () => selectTab(i));
      if (i > 0) {
        const close = document.createElement("span");
        close.className = "close";
        close.textContent = "×";
        close.title = "Remove this file";
        close.addEventListener("click", (e) => {
          e.stopPropagation();
          state.files.splice(i, 1);
          if (state.active >= state.files.length) state.active = 0;
          renderTabs();
          selectTab(state.active);
          schedule();
        });
        tab.appendChild(close);
      }
      tabs.appendChild(tab);
    });
  }

  function selectTab(index) {
    if (index !== state.active) {
      state.active = index;
      renderTabs();
    }
    const file = state.files[index];
    const binary = !!file.bytes;
    $("editor").hidden = binary;
    $("binary-file").hidden = !binary;
    if (binary) {
      $("binary-file").textContent = `${file.name}: ${file.bytes.length} bytes\n\n${hexDump(file.bytes)}`;
    } else if ($("source").value !== file.text) {
      $("source").value = file.text;
    }
    markGutter();
  }

  function setProgram(files) {
    state.files = files;
    state.active = -1;
    selectTab(0);
    renderTabs();
    schedule();
  }

  // Text when the bytes are UTF-8 without control characters (but tabs,
  // line ends and form feeds), else null: a data file kept as bytes. A
  // byte order mark stays, so the text encodes back to the same bytes.
  function asText(bytes) {
    try {
      const decoded = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
      return /[\x00-\x08\x0b\x0e-\x1f\x7f]/.test(decoded) ? null : decoded;
    } catch (e) {
      return null;
    }
  }

  function addFiles(list) {
    const reads = Array.from(list).map((file) => file.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      const asString = /\.bin$/i.test(file.name) ? null : asText(bytes);
      return asString !== null ? { name: file.name, text: asString } : { name: file.name, bytes };
    }));
    Promise.all(reads).then((added) => {
      for (const f of added) {
        const at = state.files.findIndex((g) => g.name === f.name);
        if (at >= 0) state.files[at] = f;
        else state.files.push(f);
      }
      renderTabs();
      schedule();
    });
  }

  // ---------------------------------------------------------------- examples

  function loadExample(name) {
    const all = window.QZ05_EXAMPLES || {};
    if (!(name in all)) return;
    const main = all[name];
    // The main source and the files of examples/ that it names.
    const files = [{ name, text: decoder.decode(bytesOf(main)) }];
    for (const other of Object.keys(all).sort()) {
      if (other === name || other.endsWith(".a05") || !main.includes(other)) continue;
      const bytes = bytesOf(all[other]);
      const asString = asText(bytes);
      files.push(asString !== null ? { name: other, text: asString } : { name: other, bytes });
    }
    setProgram(files);
  }

  // ---------------------------------------------------------------- links

  // The program and the options, packed for the fragment of a link: JSON,
  // deflated where the browser can, then base64url. "z" marks the
  // deflated form, "j" the plain one.
  function packable() {
    return {
      files: state.files.map((f) => (f.bytes ? { name: f.name, base64: toBase64(f.bytes) } : { name: f.name, text: f.text })),
      cycles: $("opt-cycles").checked,
      hc05: $("opt-hc05").checked,
      noopt: $("opt-noopt").checked,
      defines: $("opt-defines").value,
      extra: $("opt-extra").value,
      format: $("opt-format").value,
    };
  }

  function toBase64(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  function fromBase64(text) {
    return bytesOf(atob(text));
  }

  async function streamThrough(bytes, transform) {
    const stream = new Blob([bytes]).stream().pipeThrough(transform);
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  async function packLink() {
    let bytes = encoder.encode(JSON.stringify(packable()));
    let mark = "j";
    if (typeof CompressionStream === "function") {
      try {
        bytes = await streamThrough(bytes, new CompressionStream("deflate-raw"));
        mark = "z";
      } catch (e) {
        // A browser without raw deflate: the plain form.
      }
    }
    const packed = toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    return location.href.replace(/#.*$/, "") + "#" + mark + packed;
  }

  async function unpackLink(fragment) {
    const mark = fragment[0];
    let bytes = fromBase64(fragment.slice(1).replace(/-/g, "+").replace(/_/g, "/"));
    if (mark === "z") bytes = await streamThrough(bytes, new DecompressionStream("deflate-raw"));
    else if (mark !== "j") throw new Error("not a link of this page");
    const p = JSON.parse(decoder.decode(bytes));
    $("opt-cycles").checked = !!p.cycles;
    $("opt-hc05").checked = !!p.hc05;
    $("opt-noopt").checked = !!p.noopt;
    $("opt-defines").value = p.defines || "";
    $("opt-extra").value = p.extra || "";
    $("opt-format").value = p.format || "s1";
    return p.files.map((f) => (f.base64 !== undefined ? { name: f.name, bytes: fromBase64(f.base64) } : { name: f.name, text: f.text }));
  }

  // ---------------------------------------------------------------- downloads

  function download(name, bytes) {
    if (!bytes) return;
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // ---------------------------------------------------------------- start

  function wire() {
    const area = $("source");
    area.addEventListener("input", () => {
      const file = state.files[state.active];
      if (file.bytes) return;
      file.text = area.value;
      schedule();
    });
    area.addEventListener("scroll", syncGutter);
    area.addEventListener("keydown", (e) => {
      if (e.key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return;
      e.preventDefault();
      area.setRangeText("\t", area.selectionStart, area.selectionEnd, "end");
      area.dispatchEvent(new Event("input"));
    });
    for (const id of ["opt-cycles", "opt-hc05", "opt-noopt", "opt-format"]) $(id).addEventListener("change", schedule);
    for (const id of ["opt-defines", "opt-extra"]) $(id).addEventListener("input", schedule);
    const examples = $("example");
    for (const name of Object.keys(window.QZ05_EXAMPLES || {}).sort()) {
      if (!name.endsWith(".a05")) continue;
      const option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      examples.appendChild(option);
    }
    examples.addEventListener("change", () => loadExample(examples.value));
    $("new-file").addEventListener("click", () => {
      const name = prompt("Name of the new file (as the program includes it):", "defs.inc");
      if (!name || state.files.some((f) => f.name === name)) return;
      state.files.push({ name, text: "" });
      renderTabs();
      selectTab(state.files.length - 1);
      schedule();
    });
    $("upload").addEventListener("change", (e) => addFiles(e.target.files));
    $("share").addEventListener("click", async () => {
      const link = await packLink();
      $("share-link").value = link;
      history.replaceState(null, "", link);
      if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
    });
    $("memory").addEventListener("mousemove", memoryPointer);
    $("dl-object").addEventListener("click", () => {
      const r = state.result;
      if (!r) return;
      if (r.names.format === "bin") download(r.names.binary, state.binary);
      else download(r.names.records, r.files[r.names.records]);
    });
    $("dl-listing").addEventListener("click", () => state.result && download(state.result.names.listing, state.result.files[state.result.names.listing]));
    $("dl-symbols").addEventListener("click", () => state.result && download(state.result.names.symbols, state.result.files[state.result.names.symbols]));
  }

  async function start() {
    wire();
    let files = state.files;
    if (location.hash.length > 1) {
      try {
        files = await unpackLink(location.hash.slice(1));
      } catch (e) {
        $("status").textContent = "the link could not be read: " + e.message;
      }
    }
    const module = await createQz05();
    assembler = { module, session: module._qz05_session_new() };
    setProgram(files);
    // A link followed from this page (only its fragment changes).
    window.addEventListener("hashchange", async () => {
      if (location.hash.length <= 1) return;
      try {
        setProgram(await unpackLink(location.hash.slice(1)));
      } catch (e) {
        $("status").textContent = "the link could not be read: " + e.message;
      }
    });
  }

  // For the page's tests: the state and the packing of links.
  window.qz05Playground = { state, packLink, run: (files, args) => run(files, args), assembleNow: () => assemble(), ready: start() };
})();
