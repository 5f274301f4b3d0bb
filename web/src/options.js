// libdaxo web converter - the page's settings under the tool's long option
// names and values (?format=RGB565&raw=1&dither=floyd-steinberg&alpha=type),
// turned into the options record's fields, and back into a query or a tool
// command line. The defaults are the tool's, so a page and a tool given the
// same options write the same bytes.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.DaxoOptions = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const FORMATS = ['RGB565', 'RGB565A', 'RGB888', 'RGB888A', 'RGB_GREY', 'RGB_GREY_A', 'RGB_PAL'];

  // Each setting: its tool name, kind, default and (for choices) the words.
  const SETTINGS = [
    { key: 'format', kind: 'choice', values: FORMATS, fallback: 'RGB565', label: 'Format' },
    { key: 'force', kind: 'flag', fallback: false, label: 'Force the format (no alpha switch)' },
    { key: 'raw', kind: 'flag', fallback: false, label: 'Raw pixels (no container)' },
    { key: 'dither', kind: 'choice', values: ['diffusion', 'floyd-steinberg', 'ordered', 'none'], fallback: 'diffusion',
      label: 'Dither (RGB565, RGB565A)' },
    { key: 'expand', kind: 'choice', values: ['replicate', 'zero'], fallback: 'replicate', label: 'Panel fills low bits by' },
    { key: 'alpha', kind: 'choice', values: ['content', 'type'], fallback: 'content', label: 'Alpha format chosen by' },
    { key: 'grey', kind: 'choice', values: ['average', 'luma', 'service'], fallback: 'average', label: 'Grey' },
    { key: 'background', kind: 'color', fallback: '', label: 'Flatten alpha onto' },
    { key: 'premultiply', kind: 'flag', fallback: false, label: 'Premultiply alpha' },
    { key: 'quantize', kind: 'count', fallback: 0, min: 2, max: 256, label: 'Quantize to N colours (RGB_PAL)' },
    { key: 'swap', kind: 'flag', fallback: false, label: 'Swap bytes (raw RGB565, RGB565A)' },
    { key: 'row-align', kind: 'count', fallback: 0, min: 0, max: 65536, label: 'Row alignment in bytes (raw)' },
    { key: 'effort', kind: 'choice', values: ['default', 'best'], fallback: 'default', label: 'Compression effort' },
    { key: 'descriptor', kind: 'flag', fallback: false, label: 'C output: descriptor struct' },
  ];

  function defaults() {
    const s = {};
    for (const d of SETTINGS) s[d.key] = d.fallback;
    return s;
  }

  function truthy(v) {
    return v === '' || v === '1' || v === 'true' || v === 'yes' || v === 'on';
  }

  // Settings from a query string or URLSearchParams: { settings, problems }.
  // A value the tool would refuse is reported and the default kept.
  function fromQuery(query) {
    const params = typeof query === 'string' ? new URLSearchParams(query) : query;
    const settings = defaults();
    const problems = [];
    for (const d of SETTINGS) {
      if (!params.has(d.key)) continue;
      const v = params.get(d.key);
      if (d.kind === 'flag') {
        settings[d.key] = truthy(v);
      } else if (d.kind === 'choice') {
        const word = d.key === 'format' ? v.toUpperCase() : v;
        if (d.values.includes(word)) settings[d.key] = word;
        else problems.push('--' + d.key + ' takes ' + d.values.join(', ') + ', not ' + v);
      } else if (d.kind === 'color') {
        if (/^#?[0-9a-fA-F]{6}$/.test(v)) settings[d.key] = v.replace('#', '').toLowerCase();
        else if (v !== '') problems.push('--background needs a color as six hex digits, RRGGBB');
      } else {
        const n = v === '' && d.key === 'quantize' ? 256 : Number(v);
        if (Number.isInteger(n) && n >= d.min && n <= d.max) settings[d.key] = n;
        else problems.push('--' + d.key + ' takes a number from ' + d.min + ' to ' + d.max + ', not ' + v);
      }
    }
    return { settings, problems };
  }

  // Only what differs from the defaults, so a link stays short.
  function toQuery(settings) {
    const params = new URLSearchParams();
    for (const d of SETTINGS) {
      const v = settings[d.key];
      if (v === d.fallback) continue;
      params.set(d.key, d.kind === 'flag' ? '1' : String(v));
    }
    return params.toString();
  }

  // The options record's fields (converter.js recordValues takes them).
  function toRecord(settings) {
    const s = Object.assign(defaults(), settings);
    return {
      format: s.format,
      force: s.force ? 1 : 0,
      compressed: s.raw ? 0 : 1,
      dither: s.dither,
      alpha: s.alpha,
      grey: s.grey,
      background: s.background ? parseInt(s.background, 16) : null,
      premultiply: s.premultiply ? 1 : 0,
      quantize: s.quantize,
      swap: s.swap ? 1 : 0,
      row_align: s['row-align'],
      expand: s.expand,
      effort: s.effort,
    };
  }

  // The same settings as `daxo convert` arguments.
  function toolArgs(settings) {
    const s = Object.assign(defaults(), settings);
    const args = ['--format', s.format];
    for (const d of SETTINGS) {
      if (d.key === 'format' || d.key === 'descriptor') continue;
      const v = s[d.key];
      if (v === d.fallback) continue;
      if (d.kind === 'flag') args.push('--' + d.key);
      else if (d.key === 'quantize') args.push('--quantize=' + v);
      else args.push('--' + d.key, String(v));
    }
    return args;
  }

  return { FORMATS, SETTINGS, defaults, fromQuery, toQuery, toRecord, toolArgs };
});
