// The WebAssembly module's conversion time against the native library's on
// the bench's images (RGB565 container, the service's main job), in node and
// in headless Chromium's worker, each the median of several runs, with the
// geometric mean of the ratios. Not a test: figures for bench/README.md.
// Usage: node web/bench.js PAGE_DIR LIBDAXO.so NATIVE_REFERENCE [RUNS]
// (PAGE_DIR as web/build.sh wrote it; the images come from native_reference).
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const DaxoConverter = require('./src/converter.js');
const { Browser, findChromium } = require('./test/cdp.js');

const [pageDir, lib, nativeRef, runsArg] = process.argv.slice(2);
if (!nativeRef) {
  console.error('usage: node web/bench.js PAGE_DIR LIBDAXO.so NATIVE_REFERENCE [RUNS]');
  process.exit(2);
}
const runs = Number(runsArg || 9);
const options = { format: 'RGB565', compressed: 1 };

function median(values) {
  const s = values.slice().sort((a, b) => a - b);
  return s[s.length >> 1];
}

async function browserTimes(files) {
  if (!findChromium()) return null;
  const server = http.createServer((req, res) => {
    const file = path.join(pageDir, path.normalize(new URL(req.url, 'http://x').pathname));
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }[path.extname(file)] || 'text/plain';
      res.writeHead(200, { 'content-type': type });
      res.end(data);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage('http://127.0.0.1:' + server.address().port + '/index.html');
    await page.evaluate('window.benchWorker = new Worker("worker.js"); window.benchNext = 1; true');
    const times = [];
    for (const file of files) {
      const b64 = fs.readFileSync(file).toString('base64');
      const ms = await page.evaluate('(async () => {' +
        ' const bytes = Uint8Array.from(atob(' + JSON.stringify(b64) + '), (c) => c.charCodeAt(0));' +
        ' const one = () => new Promise((resolve) => { const id = window.benchNext++;' +
        '   const on = (e) => { if (e.data.id === id) { window.benchWorker.removeEventListener("message", on); resolve(e.data); } };' +
        '   window.benchWorker.addEventListener("message", on);' +
        '   window.benchWorker.postMessage({ id, kind: "convert", bytes, options: ' + JSON.stringify(options) + ' }); });' +
        ' const ms = []; for (let i = 0; i < ' + (runs + 1) + '; ++i) { const a = await one(); if (!a.ok) throw new Error(a.text); ms.push(a.ms); }' +
        ' ms.shift(); ms.sort((a, b) => a - b); return ms[ms.length >> 1]; })()');
      times.push(ms * 1e6);
    }
    return times;
  } finally {
    await browser.close();
    server.close();
  }
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'daxo-web-bench-'));
  execFileSync(nativeRef, [lib, 'generate', dir, 'bench']);
  const files = fs.readdirSync(dir).sort().map((n) => path.join(dir, n));
  const record = DaxoConverter.recordValues(options);
  const fields = ['force', 'compressed', 'dither', 'alpha', 'grey', 'has_background', 'background', 'premultiply',
    'quantize', 'swap', 'row_align', 'expand', 'effort'].map((k) => String(record[k]));
  const jobs = files.map((f) => ['time', f, String(runs), record.format, ...fields].join('\t')).join('\n') + '\n';
  const native = execFileSync(nativeRef, [lib, 'jobs'], { input: jobs }).toString().trim().split('\n').map((l) => Number(l.split(' ')[1]));
  const c = await DaxoConverter.loadFile(path.join(pageDir, 'daxo-wasm.js'));
  const inNode = files.map((f) => {
    const bytes = fs.readFileSync(f);
    const ms = [];
    for (let i = 0; i < runs + 1; ++i) {
      const t = process.hrtime.bigint();
      const r = c.convert(bytes, options);
      ms.push(Number(process.hrtime.bigint() - t));
      if (!r.ok) throw new Error(path.basename(f) + ': ' + r.text);
    }
    ms.shift();
    return median(ms);
  });
  const inBrowser = await browserTimes(files);
  const geo = (ratios) => Math.exp(ratios.reduce((s, r) => s + Math.log(r), 0) / ratios.length);
  console.log('image                 native ms   wasm/node ms  ratio   wasm/chromium ms  ratio');
  files.forEach((f, i) => {
    const b = inBrowser ? inBrowser[i] : NaN;
    console.log(path.basename(f, '.png').padEnd(20) + (native[i] / 1e6).toFixed(2).padStart(11) + (inNode[i] / 1e6).toFixed(2).padStart(14) +
      (inNode[i] / native[i]).toFixed(2).padStart(7) + (b / 1e6).toFixed(2).padStart(18) + (b / native[i]).toFixed(2).padStart(7));
  });
  console.log('geometric mean of wasm/native: node ' + geo(inNode.map((t, i) => t / native[i])).toFixed(2) +
    (inBrowser ? ', chromium ' + geo(inBrowser.map((t, i) => t / native[i])).toFixed(2) : ', chromium not found'));
  const wasm = fs.readFileSync(path.join(pageDir, 'daxo-wasm.wasm'));
  console.log('daxo-wasm.wasm: ' + wasm.length + ' bytes, ' + require('zlib').gzipSync(wasm, { level: 9 }).length + ' gzipped');
  fs.rmSync(dir, { recursive: true, force: true });
})().catch((e) => { console.error(e); process.exit(1); });
