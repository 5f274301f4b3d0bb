// The WebAssembly module against the native library, byte for byte: every
// input of the repository (examples, generated images, the PNG conformance
// suite when present) in every format, raw and compressed, forced or not;
// a table of pixel options with their palettes and renderings; failures with
// the same reason code and text. Also the page's own writers against their
// oracles: the C files against the tool's, the zip against Python's reader.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const ref = require('./reference.js');
const DaxoConverter = require('../src/converter.js');
const DaxoOptions = require('../src/options.js');
const DaxoCSource = require('../src/c_source.js');
const DaxoZip = require('../src/zip.js');

const skipWasm = ref.missing('wasmDir', 'nativeLib', 'nativeRef');
let converterPromise = null;
function converter() {
  if (!converterPromise) converterPromise = DaxoConverter.loadFile(path.join(ref.env.wasmDir, 'daxo-wasm.js'));
  return converterPromise;
}

function sameBytes(a, b, what) {
  if (Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0) return;
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  assert.fail(what + ': wasm ' + a.length + ' bytes, native ' + b.length + ', first difference at byte ' + i);
}

// Runs every case through the module and the native library and compares.
// case: { name, input, options (converter options), render }. The native
// side is daxo_convert_report, or png2daxo_middle when nativeOp is 'service'
// (then only bytes and reasons are compared).
function compareCases(c, cases, dir, nativeOp) {
  const op = nativeOp || 'convert';
  const jobs = [];
  cases.forEach((k, i) => {
    const record = DaxoConverter.recordValues(k.options);
    jobs.push({ op, input: k.input, output: path.join(dir, i + '.out'), record });
  });
  const answers = ref.runNative(jobs);
  const renderJobs = [];
  cases.forEach((k, i) => {
    const what = k.name + ' ' + path.basename(k.input);
    const mine = c.convert(fs.readFileSync(k.input), k.options);
    const theirs = answers[i].split(' ');
    if (theirs[0] === 'err') {
      assert.equal(mine.ok, false, what + ': native failed (' + answers[i] + '), wasm succeeded');
      assert.equal(mine.reason, Number(theirs[1]), what + ': reason code');
      assert.equal(mine.text, theirs.slice(2).join(' '), what + ': reason text');
      return;
    }
    assert.equal(mine.ok, true, what + ': wasm failed (' + mine.text + '), native succeeded');
    sameBytes(mine.bytes, fs.readFileSync(jobs[i].output), what);
    if (op === 'convert') {
      const r = mine.report;
      assert.deepEqual([r.format, r.typeCode, r.width, r.height, r.why, r.paletteEntries].join(' '), theirs.slice(1).join(' '),
        what + ': report');
      if (k.render) {
        let palette = null;
        if (r.format === 'RGB_PAL' && r.typeCode >= 4) {
          const p = c.palette(fs.readFileSync(k.input), k.options);
          assert.equal(p.ok, true, what + ': palette: ' + p.text);
          palette = p.palette;
          fs.writeFileSync(jobs[i].output + '.pal', palette);
          renderJobs.push({ op: 'palette', input: k.input, output: jobs[i].output + '.native-pal', record: jobs[i].record,
            check: (line) => { assert.match(line, /^ok /, what + ': native palette'); sameBytes(palette, fs.readFileSync(jobs[i].output + '.native-pal'), what + ': palette'); } });
        }
        const shown = c.render(mine.bytes, k.options, palette);
        assert.equal(shown.ok, true, what + ': render: ' + shown.text);
        renderJobs.push({ op: 'render', input: jobs[i].output, output: jobs[i].output + '.rgba', record: jobs[i].record,
          palette: palette ? jobs[i].output + '.pal' : undefined,
          check: (line) => {
            assert.equal(line, 'ok ' + shown.width + ' ' + shown.height, what + ': native render');
            sameBytes(shown.rgba, fs.readFileSync(jobs[i].output + '.rgba'), what + ': rendered pixels');
          } });
      }
    }
  });
  if (renderJobs.length) {
    const lines = ref.runNative(renderJobs);
    renderJobs.forEach((j, i) => j.check(lines[i]));
  }
  return cases.length;
}

test('every format, raw and compressed, forced or not, is the native library\'s bytes', { skip: skipWasm }, async () => {
  const c = await converter();
  const dir = ref.scratch('matrix');
  const cases = [];
  for (const input of ref.inputFiles()) {
    for (const format of DaxoConverter.FORMATS) {
      for (const compressed of [1, 0]) {
        for (const force of [0, 1]) cases.push({ name: format + (compressed ? '' : ' raw') + (force ? ' forced' : ''), input, options: { format, compressed, force }, render: true });
      }
    }
  }
  assert.ok(cases.length >= 2 * 7 * 4, 'inputs found');
  const n = compareCases(c, cases, dir);
  // The record's defaults are the service: the same bytes as png2daxo_middle.
  compareCases(c, cases, dir, 'service');
  console.log('# matrix: ' + n + ' conversions and renderings, against daxo_convert_report and png2daxo_middle');
  fs.rmSync(dir, { recursive: true, force: true });
});

// Each row: options beside the format, and the formats it is tried with.
const OPTION_TABLE = [
  { name: 'dither none', options: { dither: 'none' }, formats: ['RGB565', 'RGB565A'] },
  { name: 'dither ordered', options: { dither: 'ordered' }, formats: ['RGB565', 'RGB565A'] },
  { name: 'dither floyd-steinberg', options: { dither: 'floyd-steinberg' }, formats: ['RGB565', 'RGB565A'] },
  { name: 'floyd-steinberg, zero-filling panel', options: { dither: 'floyd-steinberg', expand: 'zero' }, formats: ['RGB565'] },
  { name: 'ordered, zero-filling panel', options: { dither: 'ordered', expand: 'zero' }, formats: ['RGB565A'] },
  { name: 'alpha by content', options: { alpha: 'content' }, formats: ['RGB565', 'RGB888', 'RGB_GREY', 'RGB565A'] },
  { name: 'grey average', options: { grey: 'average' }, formats: ['RGB_GREY', 'RGB_GREY_A'] },
  { name: 'grey luma', options: { grey: 'luma' }, formats: ['RGB_GREY', 'RGB_GREY_A'] },
  { name: 'background', options: { background: 0x3366cc }, formats: ['RGB565', 'RGB888', 'RGB_GREY'] },
  { name: 'premultiply', options: { premultiply: 1, force: 1 }, formats: ['RGB565A', 'RGB888A', 'RGB_GREY_A'] },
  { name: 'quantize 16', options: { quantize: 16 }, formats: ['RGB_PAL'] },
  { name: 'quantize 256 raw', options: { quantize: 256, compressed: 0 }, formats: ['RGB_PAL'] },
  { name: 'swap raw', options: { swap: 1, compressed: 0 }, formats: ['RGB565', 'RGB565A'] },
  { name: 'row align 4 raw', options: { row_align: 4, compressed: 0 }, formats: ['RGB565', 'RGB888', 'RGB_GREY', 'RGB_PAL'] },
  { name: 'row align 64 swapped', options: { row_align: 64, swap: 1, compressed: 0 }, formats: ['RGB565A'] },
  { name: 'effort best', options: { effort: 'best' }, formats: ['RGB565', 'RGB888A', 'RGB_PAL'] },
  { name: 'tool defaults', options: DaxoOptions.toRecord(DaxoOptions.defaults()), formats: DaxoConverter.FORMATS },
];

test('a table of pixel options gives the native bytes, palettes and rendered pixels', { skip: skipWasm }, async () => {
  const c = await converter();
  const dir = ref.scratch('options');
  const inputs = ref.inputFiles().filter((f) => !ref.env.pngsuite || !f.startsWith(ref.env.pngsuite) || /^(basn|basi|tbbn|tbrn|tp0n|s0)/.test(path.basename(f)));
  const cases = [];
  for (const row of OPTION_TABLE) {
    for (const format of row.formats) {
      for (const input of inputs) cases.push({ name: row.name + ' ' + format, input, options: Object.assign({ format }, row.options), render: true });
    }
  }
  console.log('# options: ' + compareCases(c, cases, dir) + ' conversions, each rendered');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('failures carry the native reason code and text', { skip: skipWasm }, async () => {
  const c = await converter();
  const dir = ref.scratch('fail');
  const gradient = path.join(ref.repo, 'examples', 'gradient.png');
  const bytes = fs.readFileSync(gradient);
  const truncated = path.join(dir, 'truncated.png');
  fs.writeFileSync(truncated, bytes.subarray(0, 100));
  const notImage = path.join(dir, 'text.png');
  fs.writeFileSync(notImage, 'not an image at all\n');
  const flipped = path.join(dir, 'flipped.png');
  const f = Buffer.from(bytes);
  f[f.length >> 1] ^= 0x55;
  fs.writeFileSync(flipped, f);
  const wide = ref.env.inputs ? path.join(ref.env.inputs, 'too-wide-2048x1.png') : gradient;
  const rows = [
    { name: 'not an image', input: notImage, options: { format: 'RGB565' }, reason: 3 },
    { name: 'truncated', input: truncated, options: { format: 'RGB565' }, reason: 4 },
    { name: 'corrupt', input: flipped, options: { format: 'RGB888' }, reason: 4 },
    { name: 'unknown format', input: gradient, options: { format: 'RGB999' }, reason: 1 },
    { name: 'no palette', input: gradient, options: { format: 'RGB_PAL' }, reason: 5 },
    { name: 'too wide', input: wide, options: { format: 'RGB565' }, reason: 2 },
  ];
  rows.push({ name: 'swap of RGB888', input: gradient, options: { format: 'RGB888', swap: 1, compressed: 0 }, reason: 9 });
  rows.push({ name: 'quantize 1', input: gradient, options: { format: 'RGB_PAL', quantize: 1 }, reason: 8 });
  rows.push({ name: 'dither out of range', input: gradient, options: { format: 'RGB565', dither: 7 }, reason: 8 });
  for (const row of rows) {
    const mine = c.convert(fs.readFileSync(row.input), row.options);
    assert.equal(mine.ok, false, row.name + ' converted');
    assert.equal(mine.reason, row.reason, row.name + ': ' + mine.text);
    assert.notEqual(mine.text, '', row.name + ': a reason text');
  }
  compareCases(c, rows, dir);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the options record is laid out as the module\'s C compiler lays it out', { skip: skipWasm }, async () => {
  const c = await converter();
  const p = c.m._malloc(256);
  c.m.HEAPU8.fill(0xee, p, p + 256);
  c.m._daxo_options_init(p);
  const view = new DataView(c.m.HEAPU8.buffer);
  assert.equal(view.getUint32(p, true), DaxoConverter.OPTIONS_SIZE, 'struct_size');
  assert.equal(c.m.UTF8ToString(view.getUint32(p + 4, true)), 'RGB565', 'format');
  assert.equal(view.getInt32(p + 12, true), 1, 'compressed');
  for (let at = 16; at < DaxoConverter.OPTIONS_SIZE; at += 4) assert.equal(view.getInt32(p + at, true), 0, 'field at ' + at);
  assert.equal(c.m.HEAPU8[p + DaxoConverter.OPTIONS_SIZE], 0xee, 'nothing written past the record');
  c.m._free(p);
});

test('the page reads the tool\'s long option names and values', () => {
  const { settings, problems } = DaxoOptions.fromQuery('format=rgb565a&raw=1&dither=floyd-steinberg&alpha=type&grey=luma' +
    '&background=3366CC&premultiply=1&quantize&swap=1&row-align=8&expand=zero&effort=best&force=0');
  assert.deepEqual(problems, []);
  assert.deepEqual(DaxoOptions.toRecord(settings), {
    format: 'RGB565A', force: 0, compressed: 0, dither: 'floyd-steinberg', alpha: 'type', grey: 'luma', background: 0x3366cc,
    premultiply: 1, quantize: 256, swap: 1, row_align: 8, expand: 'zero', effort: 'best',
  });
  assert.deepEqual(DaxoOptions.toolArgs(settings), ['--format', 'RGB565A', '--raw', '--dither', 'floyd-steinberg', '--expand', 'zero',
    '--alpha', 'type', '--grey', 'luma', '--background', '3366cc', '--premultiply', '--quantize=256', '--swap', '--row-align', '8',
    '--effort', 'best']);
  assert.equal(DaxoOptions.fromQuery(DaxoOptions.toQuery(settings)).settings.background, '3366cc', 'a query round trip');
  const bad = DaxoOptions.fromQuery('format=RGB999&dither=sharp&quantize=1&row-align=-4&background=blue');
  assert.equal(bad.problems.length, 5, bad.problems.join('; '));
  assert.deepEqual(bad.settings, DaxoOptions.defaults(), 'refused values keep the defaults');
  const rec = DaxoConverter.recordValues(DaxoOptions.toRecord(DaxoOptions.defaults()));
  assert.deepEqual([rec.dither, rec.alpha, rec.grey, rec.expand, rec.has_background], [0, 1, 1, 0, 0], 'the tool\'s defaults as record values');
});

test('C identifiers are made as the tool makes them', () => {
  const rows = [
    ['gradient.c', 'gradient'], ['gradient_asset.c', 'gradient_asset'], ['a-b.c', 'a_b_'], ['int.c', 'int_'],
    ['9lives.c', 'daxo_9lives_'], ['__x.c', 'x_'], ['icon.ok', 'icon_ok_'], ['x_0123abcd.c', 'x_0123abcd_'], ['ä.c', 'daxo_'],
  ];
  for (const [file, start] of rows) {
    const id = DaxoCSource.identifierFor(file);
    assert.ok(id.startsWith(start), file + ' -> ' + id);
    if (start !== path.basename(file, '.c')) assert.match(id, /_[0-9a-f]{8}$/, file + ' -> ' + id + ' carries a hash');
    assert.equal(DaxoCSource.identifierProblem(id), '', id);
  }
  assert.notEqual(DaxoCSource.identifierFor('a-b.c'), DaxoCSource.identifierFor('a.b.c'), 'different names, different identifiers');
});

// Inputs whose output no alpha or grey choice changes, so the tool's own
// arguments (format, raw, descriptor) are all it needs to write these bytes.
test('the C source and header are the tool\'s, byte for byte', { skip: ref.missing('wasmDir', 'tool') }, async () => {
  const c = await converter();
  const dir = ref.scratch('c');
  const rows = [
    { input: path.join(ref.repo, 'examples', 'gradient.png'), query: 'format=RGB565', name: 'gradient.c' },
    { input: path.join(ref.repo, 'examples', 'icon.png'), query: 'format=RGB565A&raw=1', name: 'icon-raw.c' },
    { input: path.join(ref.repo, 'examples', 'gradient.png'), query: 'format=RGB888&descriptor=1', name: 'gradient.asset.c' },
  ];
  if (ref.env.inputs) rows.push({ input: path.join(ref.env.inputs, 'palette-96x54.png'), query: 'format=RGB_PAL&raw=1&descriptor=1', name: '96x54.c' });
  for (const row of rows) {
    const out = path.join(dir, row.name);
    const { settings } = DaxoOptions.fromQuery(row.query);
    execFileSync(ref.env.tool, ['convert', row.input, '--format', settings.format, ...(settings.raw ? ['--raw'] : []), '--emit', 'c',
      ...(settings.descriptor ? ['--descriptor'] : []), '-o', out]);
    const r = c.convert(fs.readFileSync(row.input), DaxoOptions.toRecord(settings));
    assert.equal(r.ok, true, r.text);
    const files = DaxoCSource.cFiles(r.bytes, r.report, DaxoCSource.identifierFor(row.name), row.name.replace(/\.c$/, '.h'), settings.descriptor);
    assert.equal(files.source, fs.readFileSync(out, 'utf8'), row.name);
    assert.equal(files.header, fs.readFileSync(out.replace(/\.c$/, '.h'), 'utf8'), row.name + ' header');
    if (settings.descriptor) assert.equal(DaxoCSource.assetTypeHeader(), fs.readFileSync(path.join(dir, DaxoCSource.ASSET_TYPE_HEADER), 'utf8'), 'the descriptor type');
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a stored zip of a batch reads back whole in Python\'s zipfile', (t) => {
  try {
    execFileSync('python3', ['-c', 'import zipfile']);
  } catch (e) {
    t.skip('python3 not found');
    return;
  }
  const files = [
    { name: 'gradient.daxo', bytes: new Uint8Array([1, 2, 3, 4, 5]) },
    { name: 'empty.bin', bytes: new Uint8Array(0) },
    { name: 'ünïcode.bin.pal', bytes: Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) & 255) },
  ];
  const dir = ref.scratch('zip');
  const file = path.join(dir, 'batch.zip');
  fs.writeFileSync(file, DaxoZip.storedZip(files));
  const listing = JSON.parse(execFileSync('python3', ['-c',
    'import sys, zipfile, json, hashlib\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'print(json.dumps([[i.filename, i.compress_type, hashlib.sha256(z.read(i)).hexdigest()] for i in z.infolist()]))', file]));
  const crypto = require('crypto');
  assert.deepEqual(listing, files.map((f) => [f.name, 0, crypto.createHash('sha256').update(f.bytes).digest('hex')]));
  assert.equal(DaxoZip.crc32(new TextEncoder().encode('123456789')), 0xcbf43926, 'the CRC-32 check value');
  fs.rmSync(dir, { recursive: true, force: true });
});
