// Writes the single-file page: index.html with its style sheet and scripts
// inline, and the worker (module with the wasm embedded, converter, worker
// script) as base64 text the page starts from a Blob, so it runs opened from
// file:// where neither a worker script nor a .wasm can be fetched.
// Usage: node web/bundle.js SRC_DIR daxo-wasm-single.js OUT.html
'use strict';
const fs = require('fs');
const path = require('path');

const [srcDir, singleModule, outFile] = process.argv.slice(2);
if (!outFile) {
  console.error('usage: node web/bundle.js SRC_DIR daxo-wasm-single.js OUT.html');
  process.exit(2);
}
const read = (name) => fs.readFileSync(path.join(srcDir, name), 'utf8');
// Inside an inline script only "</script" could end it early.
const inline = (js) => js.replace(/<\/script/gi, '<\\/script');

let html = read('index.html');
html = html.replace('<link rel="stylesheet" href="style.css">', () => '<style>\n' + read('style.css') + '</style>');
html = html.replace(/<script src="([a-z_]+\.js)"><\/script>/g, (_, name) => '<script>\n' + inline(read(name)) + '</script>');
const workerSource = [fs.readFileSync(singleModule, 'utf8'), read('converter.js'), read('worker.js')].join('\n;\n');
html = html.replace('<!-- WORKER-SOURCE -->', () =>
  '<script type="text/plain" id="worker-source">' + Buffer.from(workerSource).toString('base64') + '</script>');
if (/<script src=|href="style.css"|WORKER-SOURCE/.test(html)) {
  console.error('bundle.js: index.html has a part this script does not inline');
  process.exit(1);
}
fs.writeFileSync(outFile, html);
