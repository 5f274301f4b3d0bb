// The built page in a real headless Chromium, driven over the DevTools pipe:
// files chosen through the file input, options from the URL query, every
// row's data-sha256 and every downloaded file compared with the native
// library's and the tool's output for the same options, and the panel canvas
// with daxo_render_rgba's pixels. A failed case leaves a screenshot beside
// the log (DAXO_WEB_ARTIFACTS); DAXO_WEB_SCREENSHOT names where the page's
// picture for the README goes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');

const ref = require('./reference.js');
const { Browser, findChromium } = require('./cdp.js');
const DaxoConverter = require('../src/converter.js');
const DaxoOptions = require('../src/options.js');

const skip = ref.missing('pageDir', 'nativeLib', 'nativeRef') || (findChromium() ? false : 'no chromium on PATH');
const toolTakesRecord = ref.toolOnRecord();
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const examples = (name) => path.join(ref.repo, 'examples', name);
const generated = (name) => path.join(ref.env.inputs || '', name);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
function serve(root) {
  const server = http.createServer((req, res) => {
    const file = path.join(root, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    if (!file.startsWith(root)) { res.writeHead(403); res.end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The native library's answer for one file: output bytes (and the palette of
// raw RGB_PAL, and the rendered RGBA) or its reason.
function nativeFor(input, settings, dir) {
  const record = DaxoConverter.recordValues(DaxoOptions.toRecord(settings));
  const out = path.join(dir, path.basename(input) + '.native');
  const [line] = ref.runNative([{ op: 'convert', input, output: out, record }]);
  if (!line.startsWith('ok ')) return { ok: false, line };
  const [, format, typeCode] = line.split(' ');
  const result = { ok: true, format, bytes: fs.readFileSync(out), record };
  const rawPalette = format === 'RGB_PAL' && Number(typeCode) >= 4;
  if (rawPalette) {
    const [palLine] = ref.runNative([{ op: 'palette', input, output: out + '.pal', record }]);
    assert.match(palLine, /^ok /, 'native palette of ' + input);
    result.palette = fs.readFileSync(out + '.pal');
  }
  const [renderLine] = ref.runNative([{ op: 'render', input: out, output: out + '.rgba', record, palette: rawPalette ? out + '.pal' : undefined }]);
  assert.match(renderLine, /^ok /, 'native render of ' + input);
  const [, w, h] = renderLine.split(' ');
  result.render = { width: Number(w), height: Number(h), rgba: fs.readFileSync(out + '.rgba') };
  return result;
}

// The tool's files for the same settings, or null when this tool refuses one
// of the options (it then says so on its usage line). A tool that does not
// take the record's settings is asked only where format and raw are all it
// needs (firstFiles: the cases' first files, which no other choice changes).
function toolFor(input, settings, dir, emitC, firstFile) {
  if (!ref.env.tool || (!toolTakesRecord && !firstFile)) return null;
  const name = path.basename(input).replace(/\.[^.]*$/, '');
  const out = path.join(dir, name + (emitC ? '.c' : settings.raw ? '.bin' : '.daxo'));
  const given = toolTakesRecord ? DaxoOptions.toolArgs(settings) : ['--format', settings.format, ...(settings.raw ? ['--raw'] : [])];
  const args = ['convert', input, ...given, ...(emitC ? ['--emit', 'c', ...(settings.descriptor ? ['--descriptor'] : [])] : []), '-o', out];
  const r = spawnSync(ref.env.tool, args, { encoding: 'utf8' });
  if (r.status === 2) return { refused: r.stderr.trim().split('\n')[0] };
  if (r.status !== 0) return { failed: r.stderr.trim() };
  const files = { [path.basename(out)]: fs.readFileSync(out) };
  for (const extra of [out + '.pal', out.replace(/\.c$/, '.h'), path.join(dir, 'daxo_asset.h')]) {
    if (extra !== out && fs.existsSync(extra)) files[path.basename(extra)] = fs.readFileSync(extra);
  }
  return { files };
}

async function openPage(browser, url, downloads) {
  const page = await browser.newPage(url);
  await page.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  page.errors = [];
  page.on('Runtime.exceptionThrown', (e) => page.errors.push(e.exceptionDetails.exception ? e.exceptionDetails.exception.description : e.exceptionDetails.text));
  return page;
}

async function chooseFiles(page, files) {
  await page.send('DOM.enable');
  const doc = await page.send('DOM.getDocument');
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: doc.root.nodeId, selector: '#files' });
  await page.send('DOM.setFileInputFiles', { nodeId, files });
  await page.waitFor('document.querySelectorAll("#rows tr").length === ' + files.length +
    ' && [...document.querySelectorAll("#rows tr")].every((r) => r.dataset.status === "done" || r.dataset.status === "error")' +
    ' && document.getElementById("detail").dataset.ready === "true"', 30000, 'every row done or error');
  return page.evaluate('[...document.querySelectorAll("#rows tr")].map((r) => Object.assign({ statusText: r.querySelector(".status").textContent }, r.dataset))');
}

// Clicks a download button and returns the file's bytes once it is complete.
async function download(browser, page, downloads, selector) {
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('download of ' + selector + ' did not finish')), 15000);
    let guid = null, name = null;
    browser.on('Browser.downloadWillBegin', (p) => { if (!guid) { guid = p.guid; name = p.suggestedFilename; } });
    browser.on('Browser.downloadProgress', (p) => {
      if (p.guid === guid && p.state === 'completed') { clearTimeout(timer); resolve(name); }
      if (p.guid === guid && p.state === 'canceled') { clearTimeout(timer); reject(new Error('download canceled')); }
    });
  });
  const clicked = await page.evaluate('(() => { const b = document.querySelector(' + JSON.stringify(selector) + '); if (!b) return false; b.click(); return true; })()');
  assert.ok(clicked, 'no button ' + selector);
  const name = await done;
  const file = path.join(downloads, name);
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 20));
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return { name, bytes };
}

// The panel canvas against the native rendering. Canvas pixels are kept
// premultiplied by the browser, so where alpha is neither 0 nor 255 the
// colour read back may differ by the rounding of that product; opaque pixels
// must be exact and the alpha of every pixel must be.
function comparePanel(canvas, native, what) {
  assert.equal(canvas.width, native.width, what + ': width');
  assert.equal(canvas.height, native.height, what + ': height');
  const got = Buffer.from(canvas.rgba, 'base64');
  const want = native.rgba;
  assert.equal(got.length, want.length, what + ': pixel bytes');
  for (let i = 0; i < want.length; i += 4) {
    const a = want[i + 3];
    const at = what + ': pixel ' + ((i / 4) % native.width) + ',' + Math.floor(i / 4 / native.width);
    assert.equal(got[i + 3], a, at + ' alpha');
    if (a === 0) continue;
    const slack = a === 255 ? 0 : Math.ceil(255 / a);
    for (let c = 0; c < 3; ++c) {
      if (Math.abs(got[i + c] - want[i + c]) > slack) assert.fail(at + ' channel ' + c + ': canvas ' + got[i + c] + ', native ' + want[i + c]);
    }
  }
}

function readCanvas(page, id) {
  return page.evaluate('(() => { const c = document.getElementById(' + JSON.stringify(id) + ');' +
    ' const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;' +
    ' let s = ""; for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));' +
    ' return { width: c.width, height: c.height, rgba: btoa(s) }; })()');
}

// The entries of a stored zip (the page writes no other kind).
function unzipStored(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  const files = {};
  let at = 0;
  while (view.getUint32(at, true) === 0x04034b50) {
    assert.equal(view.getUint16(at + 8, true), 0, 'stored entry');
    const size = view.getUint32(at + 18, true);
    const nameLength = view.getUint16(at + 26, true);
    const extra = view.getUint16(at + 28, true);
    const name = bytes.subarray(at + 30, at + 30 + nameLength).toString('utf8');
    const start = at + 30 + nameLength + extra;
    files[name] = bytes.subarray(start, start + size);
    at = start + size;
  }
  return files;
}

// Each case: a query, the files chosen, and which downloads to check.
const CASES = [
  { name: 'tool defaults', query: '', files: [examples('gradient.png'), examples('icon.png'), generated('palette-96x54.png'), path.join(ref.repo, 'README.md')],
    downloads: true, screenshot: true },
  { name: 'service choices, raw', query: 'format=RGB565A&raw=1&alpha=type&grey=service', files: [examples('icon.png'), generated('ui-120x80.png')] },
  { name: 'floyd-steinberg on a zero-filling panel', query: 'format=RGB565&dither=floyd-steinberg&expand=zero&alpha=type', files: [examples('gradient.png')] },
  { name: 'raw RGB_PAL with its palette', query: 'format=RGB_PAL&raw=1', files: [generated('palette-96x54.png'), examples('gradient.png')], downloads: true },
  { name: 'quantized, swapped, aligned', query: 'format=RGB_PAL&quantize=32&raw=1&row-align=8', files: [examples('icon.png')] },
  { name: 'C output with a descriptor', query: 'format=RGB888&descriptor=1', files: [examples('gradient.png')], downloads: true },
  { name: 'grey luma with a background', query: 'format=RGB_GREY&grey=luma&background=3366cc', files: [examples('icon.png')] },
  { name: 'swapped raw RGB565 rows of 16 bytes', query: 'format=RGB565&raw=1&swap=1&row-align=16&alpha=type', files: [examples('icon.png')] },
];

test('the page in headless Chromium writes the native library\'s and the tool\'s bytes', { skip }, async (t) => {
  const started = Date.now();
  const server = await serve(path.resolve(ref.env.pageDir));
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  const browser = await Browser.launch();
  const work = ref.scratch('browser');
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads);
  let toolChecks = 0, toolRefusals = new Set();
  // A converted output (type word + container) as input: the page converts
  // the container it carries, so the native side gets the container alone.
  const cases = CASES.slice();
  {
    const framed = path.join(work, 'icon-converted.daxo');
    const [line] = ref.runNative([{ op: 'convert', input: examples('icon.png'), output: framed, record: DaxoConverter.recordValues({ format: 'RGB565A' }) }]);
    assert.match(line, /^ok /);
    fs.writeFileSync(path.join(work, 'icon-container.daxo'), fs.readFileSync(framed).subarray(4));
    cases.push({ name: 'a converted output as input', query: 'format=RGB888A', files: [framed], nativeInputs: [path.join(work, 'icon-container.daxo')] });
  }
  try {
    for (const k of cases) {
      await t.test(k.name, async () => {
        const { settings, problems } = DaxoOptions.fromQuery(k.query);
        assert.deepEqual(problems, []);
        const page = await openPage(browser, base + 'index.html' + (k.query ? '?' + k.query : ''), downloads);
        try {
          const rows = await chooseFiles(page, k.files);
          assert.deepEqual(rows.map((r) => r.file), k.files.map((f) => path.basename(f)), 'a row for each file, in order');
          const dir = fs.mkdtempSync(path.join(work, 'case-'));
          for (const [i, row] of rows.entries()) {
            const what = k.name + ' / ' + row.file;
            const native = nativeFor((k.nativeInputs || k.files)[i], settings, dir);
            if (!native.ok) {
              assert.equal(row.status, 'error', what + ': native ' + native.line);
              assert.equal(row.reason, native.line.split(' ')[1], what + ': reason code');
              assert.ok(row.statusText.includes(native.line.split(' ').slice(2).join(' ')), what + ': the library\'s reason text is shown');
              continue;
            }
            assert.equal(row.status, 'done', what + ': ' + row.statusText);
            assert.equal(row.sha256, sha256(native.bytes), what + ': data-sha256');
            assert.equal(row.format, native.format, what + ': data-format');
            const tool = k.nativeInputs ? null : toolFor(k.files[i], settings, dir, false);
            if (tool && tool.refused) toolRefusals.add(tool.refused);
            else if (tool) {
              assert.ok(tool.files, what + ': the tool failed: ' + tool.failed);
              const [out] = Object.values(tool.files);
              assert.equal(row.sha256, sha256(out), what + ': the tool\'s bytes');
              ++toolChecks;
            }
            // The first file is the one shown: its panel is daxo_render_rgba's.
            if (i === 0) {
              comparePanel(await readCanvas(page, 'panel-canvas'), native.render, what + ': panel canvas');
              // The difference view marks in magenta exactly the pixels whose
              // panel value left the dithering's reach; switched off, the
              // panel's own pixels come back.
              const marked = await page.evaluate('(() => { const d = document.getElementById("show-diff"); d.click();' +
                ' const c = document.getElementById("panel-canvas"); const p = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;' +
                ' let n = 0; for (let j = 0; j < p.length; j += 4) n += p[j] === 255 && p[j + 1] === 0 && p[j + 2] === 255 ? 1 : 0;' +
                ' const caption = document.getElementById("panel-caption").textContent; d.click(); return { n, caption }; })()');
              assert.match(marked.caption, new RegExp('^Difference: ' + marked.n.toLocaleString('en') + ' pixels changed'), what + ': difference caption');
              if (native.format === 'RGB888A') assert.equal(marked.n, 0, what + ': 8-bit RGBA changes no pixel');
              if (native.format === 'RGB_GREY') assert.ok(marked.n > 0, what + ': grey of a colour image changes pixels');
              comparePanel(await readCanvas(page, 'panel-canvas'), native.render, what + ': panel canvas after the difference view');
            }
            if (k.downloads && i === 0) {
              const out = await download(browser, page, downloads, '#rows tr:nth-child(1) button[data-download=output]');
              assert.equal(sha256(out.bytes), sha256(native.bytes), what + ': downloaded ' + out.name);
              const toolOut = toolFor(k.files[i], settings, dir, false, true);
              assert.ok(toolOut && toolOut.files, what + ': the tool failed: ' + JSON.stringify(toolOut));
              assert.equal(sha256(out.bytes), sha256(toolOut.files[out.name]), what + ': downloaded ' + out.name + ' is the tool\'s');
              if (native.palette) {
                const pal = await download(browser, page, downloads, '#rows tr:nth-child(1) button[data-download=pal]');
                const tool = toolFor(k.files[i], settings, dir, false, true);
                assert.ok(tool && tool.files, what + ': the tool wrote no .pal: ' + JSON.stringify(tool));
                assert.equal(sha256(pal.bytes), sha256(tool.files[Object.keys(tool.files)[0] + '.pal']), what + ': .pal as the tool writes it');
              }
              const c = await download(browser, page, downloads, '#rows tr:nth-child(1) button[data-download=c]');
              const h = await download(browser, page, downloads, '#rows tr:nth-child(1) button[data-download=h]');
              const toolC = toolFor(k.files[i], settings, dir, true, true);
              assert.ok(toolC && toolC.files, what + ': the tool wrote no C files: ' + JSON.stringify(toolC));
              {
                assert.equal(c.bytes.toString('utf8'), toolC.files[c.name].toString('utf8'), what + ': ' + c.name + ' as the tool writes it');
                assert.equal(h.bytes.toString('utf8'), toolC.files[h.name].toString('utf8'), what + ': ' + h.name + ' as the tool writes it');
              }
              if (settings.descriptor) {
                const asset = await download(browser, page, downloads, '#rows tr:nth-child(1) button[data-download=asset]');
                assert.equal(asset.bytes.toString('utf8'), toolC.files['daxo_asset.h'].toString('utf8'), what + ': daxo_asset.h as the tool writes it');
              }
            }
          }
          if (k.downloads) {
            const zip = await download(browser, page, downloads, '#download-all');
            const entries = unzipStored(zip.bytes);
            const done = rows.filter((r) => r.status === 'done');
            for (const row of done) {
              const name = Object.keys(entries).find((n) => sha256(entries[n]) === row.sha256);
              assert.ok(name, 'the zip holds ' + row.file + "'s output");
            }
          }
          if (k.screenshot && process.env.DAXO_WEB_SCREENSHOT) {
            await page.evaluate('document.getElementById("zoom").value = "2"; document.getElementById("zoom").dispatchEvent(new Event("change")); window.scrollTo(0, 0)');
            await page.send('Emulation.setDeviceMetricsOverride', { width: 1100, height: 1500, deviceScaleFactor: 1, mobile: false });
            await page.screenshot(process.env.DAXO_WEB_SCREENSHOT);
          }
          assert.deepEqual(page.errors, [], 'no script error on the page');
        } catch (e) {
          const shot = path.join(ref.env.artifacts, 'web-failure-' + k.name.replace(/[^a-z0-9]+/gi, '-') + '.png');
          try { await page.screenshot(shot); console.log('# screenshot of the failure: ' + shot); } catch (ignored) { /* the browser is gone */ }
          throw e;
        } finally {
          await page.send('Page.close').catch(() => {});
        }
      });
    }

    await t.test('single-file page from file://', async () => {
      const file = 'file://' + path.resolve(ref.env.pageDir, 'daxo-converter.html') + '?format=RGB565&alpha=type&grey=service';
      const page = await openPage(browser, file, downloads);
      const rows = await chooseFiles(page, [examples('gradient.png')]);
      const [line] = ref.runNative([{ op: 'service', input: examples('gradient.png'), output: path.join(work, 'single.out'),
        record: DaxoConverter.recordValues({ format: 'RGB565' }) }]);
      assert.match(line, /^ok /);
      assert.equal(rows[0].status, 'done', rows[0].statusText);
      assert.equal(rows[0].sha256, sha256(fs.readFileSync(path.join(work, 'single.out'))), 'the service\'s bytes');
      assert.deepEqual(page.errors, []);
    });

    await t.test('a phone\'s width keeps every control reachable and labelled', async () => {
      const page = await openPage(browser, base + 'index.html', downloads);
      await page.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 740, deviceScaleFactor: 2, mobile: true });
      const report = await page.evaluate('(() => {' +
        ' const controls = [...document.querySelectorAll("input, select, button")];' +
        ' const unlabelled = controls.filter((c) => !(c.labels && c.labels.length) && !c.getAttribute("aria-label") && !c.textContent.trim()).map((c) => c.id || c.outerHTML);' +
        ' const wide = document.documentElement.scrollWidth;' +
        ' const unreachable = controls.filter((c) => c.tabIndex < 0 && c.type !== "file").map((c) => c.id);' +
        ' return { unlabelled, wide, unreachable }; })()');
      assert.deepEqual(report.unlabelled, [], 'every control has a label');
      assert.deepEqual(report.unreachable, [], 'every control takes the keyboard focus');
      assert.ok(report.wide <= 360, 'no sideways scrolling at 360 px: ' + report.wide);
      // Tab alone walks through the file input and every option.
      const visited = new Set();
      for (let i = 0; i < 60; ++i) {
        await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 });
        await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 });
        visited.add(await page.evaluate('document.activeElement && document.activeElement.id'));
      }
      const wanted = await page.evaluate('["files", ...[...document.querySelectorAll("#options input, #options select")].map((c) => c.id)]');
      assert.deepEqual(wanted.filter((id) => !visited.has(id)), [], 'reached with the Tab key');
    });
  } finally {
    await browser.close();
    server.close();
    console.log('# browser: ' + cases.length + ' cases + file:// + phone width in ' + ((Date.now() - started) / 1000).toFixed(1) + ' s; ' +
      (toolTakesRecord ? toolChecks + ' outputs checked against the tool' : 'the tool does not take the options record\'s settings: compared with the library alone') +
      (toolRefusals.size ? '; the tool refused: ' + [...toolRefusals].join(' | ') : ''));
    fs.rmSync(work, { recursive: true, force: true });
  }
});
