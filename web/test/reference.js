// Shared by the web tests: where the builds are, the inputs, and the native
// library's answers through native_reference (one process for many jobs).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const env = {
  wasmDir: process.env.DAXO_WEB_BUILD,           // daxo-wasm.js + .wasm
  pageDir: process.env.DAXO_WEB_PAGE,            // web/build.sh OUTDIR
  nativeLib: process.env.DAXO_NATIVE_LIB,        // libdaxo.so
  nativeRef: process.env.DAXO_NATIVE_REF,        // native_reference
  tool: process.env.DAXO_TOOL,                   // the daxo tool
  inputs: process.env.DAXO_WEB_INPUTS,           // generated images
  pngsuite: process.env.DAXO_PNGSUITE_DIR,
  artifacts: process.env.DAXO_WEB_ARTIFACTS || os.tmpdir(),
};
const repo = path.resolve(__dirname, '..', '..');

function missing(...keys) {
  const gone = keys.filter((k) => !env[k] || !fs.existsSync(env[k]));
  return gone.length ? 'not set or not found: ' + gone.join(', ') + ' (web/test/run.sh sets them)' : false;
}

// The repository's inputs: the examples, the generated images, and the PNG
// conformance suite when it is beside the checkout.
function inputFiles() {
  const list = [];
  const add = (dir, filter) => {
    if (!dir || !fs.existsSync(dir)) return;
    for (const name of fs.readdirSync(dir).sort()) if (name.endsWith('.png') && (!filter || filter(name))) list.push(path.join(dir, name));
  };
  add(path.join(repo, 'examples'));
  add(env.inputs);
  add(env.pngsuite);
  return list;
}

const RECORD_FIELDS = ['force', 'compressed', 'dither', 'alpha', 'grey', 'has_background', 'background', 'premultiply',
  'quantize', 'swap', 'row_align', 'expand', 'effort'];

// jobs: [{ op, input, output, record (converter.recordValues), palette }]
// -> the answer line of each.
function runNative(jobs) {
  const lines = jobs.map((j) => [j.op, j.input, j.output, j.record.format]
    .concat(RECORD_FIELDS.map((k) => String(j.record[k])))
    .concat(j.palette ? [j.palette] : []).join('\t'));
  const out = execFileSync(env.nativeRef, [env.nativeLib, 'jobs'], { input: lines.join('\n') + '\n', maxBuffer: 1 << 28 });
  const answers = out.toString('utf8').split('\n').filter((l) => l !== '');
  if (answers.length !== jobs.length) throw new Error('native_reference answered ' + answers.length + ' of ' + jobs.length + ' jobs');
  return answers;
}

// Whether the tool takes the options record's settings (--alpha, --grey,
// --row-align ...) and so writes what the page writes for the same query;
// a tool of the older surface is compared on nothing.
function toolOnRecord() {
  if (!env.tool || !fs.existsSync(env.tool)) return false;
  try {
    const help = execFileSync(env.tool, ['convert', '--help'], { encoding: 'utf8' });
    return ['--alpha', '--grey', '--row-align', '--expand', 'floyd-steinberg'].every((o) => help.includes(o));
  } catch (e) {
    return false;
  }
}

function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'daxo-web-' + name + '-'));
}

module.exports = { env, repo, missing, inputFiles, runNative, toolOnRecord, scratch };
