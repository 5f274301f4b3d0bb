// libdaxo web converter - the Web Worker that runs every conversion, so the
// page stays responsive however many files it converts.
//
// Messages in: { id, kind: 'convert', name, bytes, options } converts one
// file; { id, kind: 'detail', bytes, converted, options } renders a converted
// file's source and panel views and measures every format. Every answer
// carries the id and either the result or { error } with the library's
// reason. Buffers go back transferred, not copied.
/* global createDaxoModule, DaxoConverter */
'use strict';

if (typeof createDaxoModule === 'undefined') importScripts('daxo-wasm.js');
if (typeof DaxoConverter === 'undefined') importScripts('converter.js');

const ready = DaxoConverter.load(createDaxoModule);

async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

async function convert(c, msg) {
  const input = DaxoConverter.unframe(msg.bytes);
  const started = performance.now();
  const r = c.convert(input.bytes, msg.options);
  const ms = performance.now() - started;
  if (!r.ok) {
    const text = input.framed === 'raw' ? r.text + ': a converted output of raw pixels holds no format to convert from; convert its PNG' : r.text;
    return { ok: false, reason: r.reason, text, ms };
  }
  const answer = { ok: true, bytes: r.bytes, report: r.report, ms, sha256: await sha256Hex(r.bytes), framed: input.framed };
  if (r.report.format === 'RGB_PAL' && r.report.typeCode >= 4) {
    const p = c.palette(input.bytes, msg.options);
    if (p.ok) answer.palette = p.palette;
    else answer.paletteProblem = p.text;
  }
  return answer;
}

function detail(c, msg) {
  const input = DaxoConverter.unframe(msg.bytes).bytes;
  const source = c.source(input);
  const panel = c.render(msg.converted, msg.options, msg.palette);
  return {
    ok: true,
    source: source.ok ? source : { ok: false, text: source.text },
    panel: panel.ok ? panel : { ok: false, text: panel.text },
    sizes: c.sizes(input, msg.options),
  };
}

self.onmessage = async (event) => {
  const msg = event.data;
  let answer;
  try {
    const c = await ready;
    answer = msg.kind === 'convert' ? await convert(c, msg) : detail(c, msg);
  } catch (e) {
    answer = { ok: false, reason: -1, text: String(e && e.message ? e.message : e) };
  }
  answer.id = msg.id;
  const transfer = [];
  for (const part of [answer.bytes, answer.source && answer.source.rgba, answer.panel && answer.panel.rgba]) {
    if (part && part.buffer) transfer.push(part.buffer);
  }
  self.postMessage(answer, transfer);
};
