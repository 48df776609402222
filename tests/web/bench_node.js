// Times the playground's WebAssembly build under Node on one source: the
// median of several runs of a plain assembly and of one as the page runs
// it (listing, S-records and symbol file).
//
//   node tests/web/bench_node.js WEB_BUILD SOURCE [RUNS]
"use strict";
const fs = require("fs");
const path = require("path");
const { load } = require("./playground_node.js");

async function main() {
  const [webDir, source, runsText] = process.argv.slice(2);
  const runs = Number(runsText || 7);
  const playground = await load(webDir);
  const name = path.basename(source);
  const base = name.replace(/\.[^.]*$/, "");
  const files = { [name]: fs.readFileSync(source) };
  const sets = {
    "plain": [name],
    "as the page": ["-l" + base + ".lst", "-o" + base + ".s19", "-s1", "--symbols=" + base + ".sym", name],
  };
  for (const [what, args] of Object.entries(sets)) {
    const times = [];
    let exit = -1;
    for (let i = 0; i < runs; ++i) {
      const started = process.hrtime.bigint();
      exit = playground.assemble(files, args).exit;
      times.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    times.sort((a, b) => a - b);
    console.log(`${what}: median ${times[runs >> 1].toFixed(1)} ms of ${runs} runs (exit ${exit})`);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
