// libdaxo web converter - the library's conversion calls over its
// WebAssembly module, for a page, a Web Worker and node alike.
//
// Every choice is the library's: options go into a daxo_options record laid
// out in the module's memory exactly as C lays it out for wasm32 (4-byte
// pointers, no padding between the 4-byte fields), daxo_options_init fills
// the defaults first, and the record's struct_size is the one the module
// reports, so a module built from a newer header takes the fields it knows.
// Results are copied out of the module's memory before it is touched again:
// a later allocation may grow the memory and detach every view of it.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.DaxoConverter = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // Byte offsets of daxo_options on wasm32 (convert/daxo_options.h).
  const OPTION_FIELDS = [
    ['struct_size', 0], ['format', 4], ['force', 8], ['compressed', 12], ['dither', 16], ['alpha', 20],
    ['grey', 24], ['has_background', 28], ['background', 32], ['premultiply', 36], ['quantize', 40],
    ['swap', 44], ['row_align', 48], ['expand', 52], ['effort', 56],
  ];
  const OPTIONS_SIZE = 60;
  // daxo_report: struct_size, format[20], type_code, width, height, why, palette_entries.
  const REPORT_SIZE = 44;

  const FORMATS = ['RGB565', 'RGB565A', 'RGB888', 'RGB888A', 'RGB_GREY', 'RGB_GREY_A', 'RGB_PAL'];

  // The record's enumerations by the names the tool gives them.
  const DITHER = { service: 0, diffusion: 0, none: 1, ordered: 2, 'floyd-steinberg': 3 };
  const ALPHA = { type: 0, content: 1 };
  const GREY = { service: 0, average: 1, luma: 2 };
  const EXPAND = { replicate: 0, zero: 1 };
  const EFFORT = { default: 0, best: 1 };

  // Why the library wrote the format it wrote (daxo_report.why), in words.
  function whyText(why, asked, written, entries) {
    const changed = asked !== written ? ': ' + asked + ' became ' + written : '';
    switch (why) {
      case 0: return 'the requested format; the input matches it';
      case 1: return 'forced: the requested format, unchanged';
      case 2: return changed ? "the input's color type decides whether alpha is kept" + changed : "the input's color type matches the requested format";
      case 3: return (/A$/.test(written) ? 'some pixels are transparent' : 'no pixel is transparent') + changed;
      case 4: return 'quantized: a palette of ' + entries + ' colours made for this image';
      default: return 'reason ' + why;
    }
  }

  // An options object as the page and tests pass it: the record's fields by
  // their C names, with the enumerations as numbers or as the tool's words.
  function recordValues(options) {
    const o = options || {};
    const pick = (value, table, name) => {
      if (value === undefined || value === null || value === '') return 0;
      if (typeof value === 'number') return value;
      if (typeof value === 'boolean') return value ? 1 : 0;
      if (table && Object.prototype.hasOwnProperty.call(table, value)) return table[value];
      const n = Number(value);
      if (Number.isFinite(n)) return n;
      throw new RangeError(name + ' cannot be ' + value);
    };
    return {
      format: String(o.format || 'RGB565'),
      force: pick(o.force, null, 'force'),
      compressed: o.compressed === undefined ? 1 : pick(o.compressed, null, 'compressed'),
      dither: pick(o.dither, DITHER, 'dither'),
      alpha: pick(o.alpha, ALPHA, 'alpha'),
      grey: pick(o.grey, GREY, 'grey'),
      has_background: o.background === undefined || o.background === null ? pick(o.has_background, null, 'has_background') : 1,
      background: o.background === undefined || o.background === null ? 0 : pick(o.background, null, 'background') >>> 0,
      premultiply: pick(o.premultiply, null, 'premultiply'),
      quantize: pick(o.quantize, null, 'quantize'),
      swap: pick(o.swap, null, 'swap'),
      row_align: pick(o.row_align, null, 'row_align') >>> 0,
      expand: pick(o.expand, EXPAND, 'expand'),
      effort: pick(o.effort, EFFORT, 'effort'),
    };
  }

  class Converter {
    constructor(module) {
      this.m = module;
    }

    heap() { return this.m.HEAPU8; }

    alloc(n) {
      const p = this.m._malloc(Math.max(1, n));
      if (!p) throw new Error('out of memory in the module');
      return p;
    }

    put(bytes) {
      const p = this.alloc(bytes.length);
      this.heap().set(bytes, p);
      return p;
    }

    putString(s) {
      const bytes = new TextEncoder().encode(s);
      const p = this.alloc(bytes.length + 1);
      this.heap().set(bytes, p);
      this.heap()[p + bytes.length] = 0;
      return p;
    }

    u32(p) { return new DataView(this.heap().buffer).getUint32(p, true); }
    i32(p) { return new DataView(this.heap().buffer).getInt32(p, true); }

    lastError() {
      const slot = this.alloc(4);
      try {
        const reason = this.m._png2daxo_last_error(slot) >>> 0;
        const textPtr = this.u32(slot);
        return { reason, text: textPtr ? this.m.UTF8ToString(textPtr) : '' };
      } finally {
        this.m._free(slot);
      }
    }

    // Runs fn(recordPointer) with the options written into a record; frees it.
    withRecord(options, fn) {
      const v = recordValues(options);
      const rec = this.alloc(OPTIONS_SIZE);
      const fmt = this.putString(v.format);
      try {
        this.heap().fill(0, rec, rec + OPTIONS_SIZE);
        this.m._daxo_options_init(rec);
        const size = this.u32(rec) || OPTIONS_SIZE;
        const view = new DataView(this.heap().buffer);
        for (const [name, offset] of OPTION_FIELDS) {
          if (offset + 4 > size || name === 'struct_size') continue;
          view.setUint32(rec + offset, name === 'format' ? fmt : v[name] >>> 0, true);
        }
        view.setUint32(rec, Math.min(size, OPTIONS_SIZE), true);
        return fn(rec, v);
      } finally {
        this.m._free(fmt);
        this.m._free(rec);
      }
    }

    // Takes the buffer a call returned through *slot: copies it, frees it.
    takeOut(slot, length) {
      const p = this.u32(slot);
      const bytes = p && length ? this.heap().slice(p, p + length) : new Uint8Array(0);
      if (p) this.m._free_daxo(slot);
      return bytes;
    }

    // { ok, bytes, report: { format, typeCode, width, height, why, whyText,
    // paletteEntries } } or { ok: false, reason, text }.
    convert(input, options) {
      const data = input instanceof Uint8Array ? input : new Uint8Array(input);
      const inPtr = this.put(data);
      const slot = this.alloc(8);
      try {
        this.heap().fill(0, slot, slot + 8);
        const rep = this.alloc(REPORT_SIZE);
        try {
          this.heap().fill(0, rep, rep + REPORT_SIZE);
          new DataView(this.heap().buffer).setUint32(rep, REPORT_SIZE, true);
          const code = this.withRecord(options, (rec) =>
            this.m._daxo_convert_report(inPtr, data.length, rec, slot, slot + 4, rep) >>> 0);
          const length = this.u32(slot + 4);
          const bytes = this.takeOut(slot, length);
          if (code !== 0) return Object.assign({ ok: false }, this.reasonFor(code));
          const fmtBytes = this.heap().slice(rep + 4, rep + 24);
          const end = fmtBytes.indexOf(0);
          const why = this.i32(rep + 36);
          const written = new TextDecoder().decode(fmtBytes.subarray(0, end < 0 ? 20 : end));
          const entries = this.u32(rep + 40);
          return {
            ok: true,
            bytes,
            report: {
              format: written,
              typeCode: this.u32(rep + 24),
              width: this.u32(rep + 28),
              height: this.u32(rep + 32),
              why,
              whyText: whyText(why, recordValues(options).format.toUpperCase(), written, entries),
              paletteEntries: entries,
            },
          };
        } finally {
          this.m._free(rep);
        }
      } finally {
        this.m._free(slot);
        this.m._free(inPtr);
      }
    }

    reasonFor(code) {
      const e = this.lastError();
      return { reason: code, text: e.text || 'reason ' + code };
    }

    // The palette raw RGB_PAL indices refer to: { ok, palette, entries }.
    palette(input, options) {
      const data = input instanceof Uint8Array ? input : new Uint8Array(input);
      const inPtr = this.put(data);
      const slot = this.alloc(8);
      try {
        this.heap().fill(0, slot, slot + 8);
        const code = this.withRecord(options, (rec) => this.m._daxo_palette(inPtr, data.length, rec, slot, slot + 4) >>> 0);
        const entries = this.u32(slot + 4);
        const palette = this.takeOut(slot, entries * 4);
        if (code !== 0) return Object.assign({ ok: false }, this.reasonFor(code));
        return { ok: true, palette, entries };
      } finally {
        this.m._free(slot);
        this.m._free(inPtr);
      }
    }

    // What the panel shows for a conversion's output: { ok, width, height, rgba }.
    render(converted, options, palette) {
      const data = converted instanceof Uint8Array ? converted : new Uint8Array(converted);
      const pal = palette && palette.length ? palette : null;
      const inPtr = this.put(data);
      const palPtr = pal ? this.put(pal) : 0;
      const slot = this.alloc(12);
      try {
        this.heap().fill(0, slot, slot + 12);
        const code = this.withRecord(options, (rec) =>
          this.m._daxo_render_rgba(inPtr, data.length, rec, palPtr, pal ? pal.length >>> 2 : 0, slot, slot + 4, slot + 8) >>> 0);
        const width = this.u32(slot + 4), height = this.u32(slot + 8);
        const rgba = this.takeOut(slot, width * height * 4);
        if (code !== 0) return Object.assign({ ok: false }, this.reasonFor(code));
        return { ok: true, width, height, rgba };
      } finally {
        this.m._free(slot);
        if (palPtr) this.m._free(palPtr);
        this.m._free(inPtr);
      }
    }

    // The source's own pixels as 8-bit RGBA: the library's decode, without
    // any pixel option.
    source(input) {
      const conv = this.convert(input, { format: 'RGB888A', force: 1, compressed: 0 });
      if (!conv.ok) return conv;
      return this.render(conv.bytes, { format: 'RGB888A', force: 1, compressed: 0 });
    }

    // The bytes every format takes, raw and compressed, forced, with the
    // other options as given: [{ format, raw: n|null, compressed: n|null, reason }].
    sizes(input, options) {
      const rows = [];
      for (const format of FORMATS) {
        const row = { format, raw: null, compressed: null, reason: '' };
        for (const compressed of [0, 1]) {
          const o = Object.assign({}, options, { format, force: 1, compressed });
          if (!compressed) o.row_align = options && options.row_align;
          else { o.swap = 0; o.row_align = 0; }
          if (format !== 'RGB565' && format !== 'RGB565A') o.swap = 0;
          if (format !== 'RGB_PAL') o.quantize = 0;
          const r = this.convert(input, o);
          if (r.ok) row[compressed ? 'compressed' : 'raw'] = r.bytes.length;
          else row.reason = r.text;
        }
        rows.push(row);
      }
      return rows;
    }
  }

  // Size and code from an output's type word (little-endian: code in bits
  // 0-9, width in 10-20, height in 21-31).
  function reportFromTypeWord(bytes) {
    if (bytes.length < 4) return null;
    const w = (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24)) >>> 0;
    return { format: '', typeCode: w & 0x3ff, width: (w >>> 10) & 0x7ff, height: w >>> 21, why: -1, whyText: '', paletteEntries: 0 };
  }

  // A converted output (type word, then a container) is taken as the
  // container it carries: the word's size must be the container header's
  // (big-endian width and height at bytes 8 and 10 of the header). Returns
  // { bytes, framed }: framed is 'container', 'raw' (type word and raw
  // pixels, which hold no format to convert from) or ''.
  function unframe(bytes) {
    const r = bytes.length > 4 + 16 ? reportFromTypeWord(bytes) : null;
    const png = bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
    if (!r || png) return { bytes, framed: '' };
    if (r.typeCode === 1 || r.typeCode === 2) {
      const w = (bytes[12] << 8) | bytes[13], h = (bytes[14] << 8) | bytes[15];
      if (w === r.width && h === r.height) return { bytes: bytes.subarray(4), framed: 'container' };
    }
    if ((r.typeCode === 4 || r.typeCode === 5) && r.width && r.height && bytes.length >= 4 + r.width * r.height) {
      return { bytes, framed: 'raw' };
    }
    return { bytes, framed: '' };
  }

  // createModule: the factory of the emscripten build (createDaxoModule).
  async function load(createModule, moduleArgs) {
    const module = await createModule(moduleArgs || {});
    return new Converter(module);
  }

  // From node: the factory script's path. The module's own loader would
  // fetch() a file path on a node that has fetch, so the wasm is read here.
  async function loadFile(scriptPath) {
    const path = require('path');
    const fs = require('fs');
    const file = path.resolve(scriptPath);
    const wasm = file.replace(/\.js$/, '.wasm');
    const args = fs.existsSync(wasm) ? { wasmBinary: fs.readFileSync(wasm) } : {};
    return load(require(file), args);
  }

  return { load, loadFile, unframe, Converter, FORMATS, DITHER, ALPHA, GREY, EXPAND, EFFORT, whyText, recordValues, OPTIONS_SIZE };
});
