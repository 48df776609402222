// Loads the playground's WebAssembly build in Node and runs assemblies
// with it as the page does: files and arguments in, the session's JSON
// out, its strings turned back into bytes.
"use strict";
const fs = require("fs");
const path = require("path");

async function load(webDir) {
  const createQz05 = require(path.resolve(webDir, "qz05.js"));
  // The wasm is handed over: this Emscripten would fetch() a path in Node.
  const module = await createQz05({
    wasmBinary: fs.readFileSync(path.resolve(webDir, "qz05.wasm")),
  });
  const session = module._qz05_session_new();

  function cString(text) {
    const size = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(size);
    module.stringToUTF8(text, at, size);
    return at;
  }
  function bytesOf(text) {
    const bytes = Buffer.alloc(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // files: name -> Buffer; args: the command line without the program.
  function assemble(files, args) {
    module._qz05_session_clear(session);
    for (const [name, data] of Object.entries(files)) {
      const namePtr = cString(name);
      const dataPtr = module._malloc(data.length || 1);
      module.HEAPU8.set(data, dataPtr);
      module._qz05_session_file(session, namePtr, dataPtr, data.length);
      module._free(dataPtr);
      module._free(namePtr);
    }
    for (const arg of args) {
      const at = cString(arg);
      module._qz05_session_argument(session, at);
      module._free(at);
    }
    const result = JSON.parse(module.UTF8ToString(module._qz05_session_run(session)));
    result.stdout = bytesOf(result.stdout);
    result.stderr = bytesOf(result.stderr);
    for (const name of Object.keys(result.files)) result.files[name] = bytesOf(result.files[name]);
    return result;
  }
  return { assemble };
}

module.exports = { load };
