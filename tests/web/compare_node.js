// Holds the playground's WebAssembly build to the command line: every
// test source and example is assembled by both with the same files and
// options, and the exit code, standard output, standard error and every
// file written must be the same bytes.
//
//   node tests/web/compare_node.js WEB_BUILD QZ05_BINARY SOURCE_DIR
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { load } = require("./playground_node.js");

// The option sets each source is assembled with (before its name).
const OPTION_SETS = [
  [],
  ["-l", "-s"],
  ["-l", "-c", "--cycles=hc05", "-n", "-s2", "-t"],
  ["-l", "-DDEBUG", "-Dextra", "-u", "-m", "--symbols=out.sym", "-s1"],
  ["--error-format=gnu", "-l", "-p", "-w", "-i", "-z"],
];

// A program and the files beside it, as the page would be given them.
function programs(sourceDir) {
  const list = [];
  const asm = path.join(sourceDir, "tests", "asm");
  const inputs = {};
  for (const name of fs.readdirSync(path.join(asm, "Inputs")))
    inputs["Inputs/" + name] = fs.readFileSync(path.join(asm, "Inputs", name));
  for (const name of fs.readdirSync(asm).sort()) {
    if (!name.endsWith(".a05")) continue;
    list.push({ main: name, files: { ...inputs, [name]: fs.readFileSync(path.join(asm, name)) } });
  }
  const examples = path.join(sourceDir, "examples");
  const all = {};
  for (const name of fs.readdirSync(examples)) all[name] = fs.readFileSync(path.join(examples, name));
  for (const name of Object.keys(all).sort())
    if (name.endsWith(".a05")) list.push({ main: name, files: all });
  return list;
}

// The command line's run in a folder of its own holding the files.
function commandLine(binary, program, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qz05-web-"));
  try {
    for (const [name, data] of Object.entries(program.files)) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), data);
    }
    // The machine's environment (a sanitizer's settings among it), but a
    // fixed locale and no INCLUDE folders, which the page has none of.
    const env = { ...process.env, LC_ALL: "C" };
    delete env.INCLUDE;
    const run = childProcess.spawnSync(binary, [...args, program.main], { cwd: dir, env });
    const files = {};
    const walk = (sub) => {
      for (const entry of fs.readdirSync(path.join(dir, sub), { withFileTypes: true })) {
        const name = sub ? sub + "/" + entry.name : entry.name;
        if (entry.isDirectory()) walk(name);
        else if (!(name in program.files) || !fs.readFileSync(path.join(dir, name)).equals(program.files[name]))
          files[name] = fs.readFileSync(path.join(dir, name));
      }
    };
    walk("");
    return { exit: run.status, stdout: run.stdout, stderr: run.stderr, files };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The first difference between two results, or "".
function difference(cli, web) {
  if (cli.exit !== web.exit) return `exit code ${cli.exit} (command line) vs ${web.exit}`;
  for (const stream of ["stdout", "stderr"])
    if (!cli[stream].equals(web[stream]))
      return `${stream} differs:\n--- command line\n${cli[stream]}\n--- playground\n${web[stream]}`;
  const names = [...new Set([...Object.keys(cli.files), ...Object.keys(web.files)])].sort();
  for (const name of names) {
    if (!(name in cli.files)) return `${name}: written only by the playground`;
    if (!(name in web.files)) return `${name}: written only by the command line`;
    if (!cli.files[name].equals(web.files[name])) return `${name} differs`;
  }
  return "";
}

async function main() {
  const [webDir, binaryName, sourceDir] = process.argv.slice(2);
  if (!sourceDir || !binaryName) {
    console.error("usage: node compare_node.js WEB_BUILD QZ05_BINARY SOURCE_DIR");
    return 2;
  }
  const binary = path.resolve(binaryName);
  if (!fs.existsSync(path.join(webDir, "qz05.wasm"))) {
    console.error(`${path.join(webDir, "qz05.wasm")} is missing: build it with make web (make test does)`);
    return 1;
  }
  const playground = await load(webDir);
  let passed = 0;
  let failed = 0;
  let outputs = 0;
  for (const program of programs(sourceDir)) {
    for (const options of OPTION_SETS) {
      const cli = commandLine(binary, program, options);
      const web = playground.assemble(program.files, [...options, program.main]);
      const why = difference(cli, web);
      if (why) {
        ++failed;
        console.log(`FAIL ${program.main} ${options.join(" ")}: ${why}`);
      } else {
        ++passed;
        outputs += Object.keys(cli.files).length;
      }
    }
  }
  console.log(`compare_node: ${outputs} output files compared`);
  console.log(`${passed} passed, ${failed} failed`);
  return failed || passed === 0 ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => { console.error(e); process.exit(1); });
