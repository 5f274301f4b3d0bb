// libdaxo web converter - the page: files in, options from the form or the
// URL query, conversions in the worker, rows, views and downloads out.
//
// Test contract: every file's row carries data-file (the input's name),
// data-status (pending, then done or error), data-sha256 (of the output
// bytes) and data-format (the format written). The panel canvas holds
// daxo_render_rgba's pixels at 1:1; zoom only scales it on screen.
/* global DaxoOptions, DaxoCSource, DaxoZip */
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const files = [];          // { name, bytes, row, result }
  let generation = 0;        // answers of an older setting are dropped
  let selected = -1;
  let settings = DaxoOptions.defaults();
  let nextId = 1;
  const waiting = new Map(); // message id -> resolve

  // The worker: from its own file, or (single-file page) from the source
  // embedded in the page, which works from file:// as well.
  function startWorker() {
    const embedded = $('worker-source');
    if (embedded) {
      const text = atob(embedded.textContent.trim());
      const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      return new Worker(URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' })));
    }
    return new Worker('worker.js');
  }
  const worker = startWorker();
  worker.onmessage = (event) => {
    const resolve = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    if (resolve) resolve(event.data);
  };
  worker.onerror = (event) => showProblems(['the converter could not start: ' + (event.message || 'unknown error')]);

  function ask(message, transfer) {
    return new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      worker.postMessage(Object.assign({ id }, message), transfer || []);
    });
  }

  // ---- options form ----

  function fillChoices() {
    for (const d of DaxoOptions.SETTINGS) {
      if (d.kind !== 'choice') continue;
      const select = $('opt-' + d.key);
      for (const v of d.values) {
        const o = document.createElement('option');
        o.value = v;
        o.textContent = v;
        select.appendChild(o);
      }
    }
  }

  function writeForm(s) {
    for (const d of DaxoOptions.SETTINGS) {
      const el = $('opt-' + d.key);
      if (d.kind === 'flag') el.checked = !!s[d.key];
      else if (d.kind === 'color') {
        $('opt-has-background').checked = !!s.background;
        el.value = '#' + (s.background || '000000');
      } else el.value = String(s[d.key]);
    }
  }

  function readForm() {
    const s = DaxoOptions.defaults();
    const problems = [];
    for (const d of DaxoOptions.SETTINGS) {
      const el = $('opt-' + d.key);
      if (d.kind === 'flag') s[d.key] = el.checked;
      else if (d.kind === 'color') s.background = $('opt-has-background').checked ? el.value.slice(1).toLowerCase() : '';
      else if (d.kind === 'choice') s[d.key] = el.value;
      else {
        const n = Number(el.value);
        const off = d.key === 'quantize' && n === 0;
        if (!off && !(Number.isInteger(n) && n >= d.min && n <= d.max)) {
          problems.push(d.label + ': a whole number from ' + d.min + ' to ' + d.max);
        } else s[d.key] = n;
      }
    }
    return { settings: s, problems };
  }

  function showProblems(list) {
    const p = $('problems');
    p.hidden = list.length === 0;
    p.textContent = list.join('; ');
  }

  function settingsChanged() {
    const r = readForm();
    showProblems(r.problems);
    settings = r.settings;
    const query = DaxoOptions.toQuery(settings);
    const url = location.pathname + (query ? '?' + query : '');
    $('link').href = url;
    try { history.replaceState(null, '', url); } catch (e) { /* file:// may refuse it */ }
    convertAll();
  }

  // ---- files ----

  function stem(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  function outputName(f) {
    return stem(f.name) + (f.result.report.typeCode >= 4 ? '.bin' : '.daxo');
  }

  // The .pal the tool writes beside raw RGB_PAL: one entry per index, blue,
  // green, red, alpha (daxo_palette gives red, green, blue, alpha).
  function palFile(palette) {
    const out = new Uint8Array(palette.length);
    for (let i = 0; i + 3 < palette.length; i += 4) {
      out[i] = palette[i + 2];
      out[i + 1] = palette[i + 1];
      out[i + 2] = palette[i];
      out[i + 3] = palette[i + 3];
    }
    return out;
  }

  function cFilesOf(f) {
    const cName = stem(f.name) + '.c';
    const id = DaxoCSource.identifierFor(cName);
    return Object.assign({ cName, hName: stem(f.name) + '.h' },
      DaxoCSource.cFiles(f.result.bytes, f.result.report, id, stem(f.name) + '.h', settings.descriptor));
  }

  function download(name, bytes, type) {
    const blob = new Blob([bytes], { type: type || 'application/octet-stream' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  function downloadButtons(f) {
    const span = document.createElement('span');
    const add = (label, what, fn) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.dataset.download = what;
      b.setAttribute('aria-label', label + ' of ' + f.name);
      b.addEventListener('click', fn);
      span.appendChild(b);
    };
    add(outputName(f), 'output', () => download(outputName(f), f.result.bytes));
    add('.c', 'c', () => { const c = cFilesOf(f); download(c.cName, new TextEncoder().encode(c.source), 'text/x-c'); });
    add('.h', 'h', () => { const c = cFilesOf(f); download(c.hName, new TextEncoder().encode(c.header), 'text/x-c'); });
    if (settings.descriptor) {
      add(DaxoCSource.ASSET_TYPE_HEADER, 'asset', () => download(DaxoCSource.ASSET_TYPE_HEADER, new TextEncoder().encode(DaxoCSource.assetTypeHeader()), 'text/x-c'));
    }
    if (f.result.palette) add('.pal', 'pal', () => download(outputName(f) + '.pal', palFile(f.result.palette)));
    return span;
  }

  function makeRow(f, index) {
    const tr = document.createElement('tr');
    tr.dataset.file = f.name;
    tr.dataset.status = 'pending';
    const name = document.createElement('td');
    const pick = document.createElement('button');
    pick.type = 'button';
    pick.className = 'secondary';
    pick.textContent = f.name;
    pick.setAttribute('aria-label', 'Show ' + f.name);
    pick.addEventListener('click', () => select(index));
    name.appendChild(pick);
    tr.append(name, document.createElement('td'), document.createElement('td'), document.createElement('td'),
      document.createElement('td'));
    tr.children[2].className = 'num';
    tr.children[3].className = 'status';
    tr.children[3].textContent = 'waiting';
    return tr;
  }

  function fillRow(f) {
    const tr = f.row;
    const [, fmt, size, status, dl] = tr.children;
    dl.textContent = '';
    if (f.result.ok) {
      tr.dataset.sha256 = f.result.sha256;
      tr.dataset.format = f.result.report.format;
      fmt.textContent = f.result.report.format;
      size.textContent = f.result.bytes.length.toLocaleString('en');
      status.textContent = 'done';
      dl.appendChild(downloadButtons(f));
      tr.dataset.status = 'done';
    } else {
      delete tr.dataset.sha256;
      delete tr.dataset.format;
      fmt.textContent = '';
      size.textContent = '';
      status.textContent = f.result.text + ' (reason ' + f.result.reason + ')';
      tr.dataset.reason = String(f.result.reason);
      tr.dataset.status = 'error';
    }
  }

  function addFiles(list) {
    const reads = Array.from(list, (file) => file.arrayBuffer().then((buf) => ({ name: file.name, bytes: new Uint8Array(buf) })));
    Promise.all(reads).then((loaded) => {
      for (const l of loaded) {
        const f = { name: l.name, bytes: l.bytes, result: null };
        f.row = makeRow(f, files.length);
        files.push(f);
        $('rows').appendChild(f.row);
      }
      convertAll();
    });
  }

  function progress(done, total) {
    $('progress').max = Math.max(1, total);
    $('progress').value = done;
    $('progress-text').textContent = total === 0 ? 'no files yet' : done + ' of ' + total + ' converted';
  }

  async function convertAll() {
    const mine = ++generation;
    const options = DaxoOptions.toRecord(settings);
    let done = 0;
    progress(0, files.length);
    $('download-all').disabled = true;
    for (const f of files) {
      f.row.dataset.status = 'pending';
      f.row.children[3].textContent = 'converting';
    }
    for (const f of files) {
      const answer = await ask({ kind: 'convert', name: f.name, bytes: f.bytes, options });
      if (mine !== generation) return;
      f.result = answer;
      fillRow(f);
      progress(++done, files.length);
    }
    $('download-all').disabled = !files.some((f) => f.result && f.result.ok);
    if (files.length && (selected < 0 || selected >= files.length)) selected = 0;
    if (selected >= 0) showDetail(selected, mine);
  }

  // ---- the selected image ----

  function select(index) {
    selected = index;
    showDetail(index, generation);
  }

  function putPixels(canvas, image) {
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.putImageData(new ImageData(new Uint8ClampedArray(image.rgba.buffer, image.rgba.byteOffset, image.rgba.length),
      image.width, image.height), 0, 0);
  }

  // How far a channel may move through dithering alone: two steps of the
  // format's grid (RGB565: 8 for red and blue, 4 for green), none for 8 bits.
  function ditherSlack(format) {
    return format.startsWith('RGB565') ? [16, 8, 16] : [0, 0, 0];
  }

  // The panel's pixels with every pixel that changed beyond dithering marked
  // in magenta and every other one greyed.
  function differenceImage(source, panel, format) {
    const slack = ditherSlack(format);
    const grey = format.startsWith('RGB_GREY');
    const out = new Uint8Array(panel.rgba.length);
    const s = source.rgba, p = panel.rgba;
    let changed = 0;
    for (let i = 0; i < p.length; i += 4) {
      let beyond = Math.abs(s[i + 3] - p[i + 3]) > 0;
      if (!beyond && p[i + 3] > 0) {
        if (grey) {
          const y = (s[i] + s[i + 1] + s[i + 2]) / 3;
          beyond = Math.abs(y - p[i]) > 1;
        } else {
          for (let c = 0; c < 3 && !beyond; ++c) beyond = Math.abs(s[i + c] - p[i + c]) > slack[c];
        }
      }
      if (beyond) {
        out.set([255, 0, 255, 255], i);
        ++changed;
      } else {
        const y = (p[i] * 3 + p[i + 1] * 6 + p[i + 2]) / 10;
        const v = Math.round(128 + y / 4);
        out.set([v, v, v, 255], i);
      }
    }
    return { width: panel.width, height: panel.height, rgba: out, changed };
  }

  function zoomViews() {
    const z = Number($('zoom').value);
    for (const c of [$('source-canvas'), $('panel-canvas')]) {
      c.style.width = c.width * z + 'px';
      c.style.height = c.height * z + 'px';
      c.style.backgroundSize = 16 * Math.max(1, z / 2) + 'px ' + 16 * Math.max(1, z / 2) + 'px';
    }
  }

  let shown = null; // { source, panel, format } of the selected image

  function drawPanel() {
    if (!shown || !shown.panel) return;
    const useDiff = $('show-diff').checked && shown.source;
    if (useDiff) {
      const d = differenceImage(shown.source, shown.panel, shown.format);
      putPixels($('panel-canvas'), d);
      $('panel-caption').textContent = 'Difference: ' + d.changed.toLocaleString('en') + ' pixels changed beyond dithering (magenta)';
    } else {
      putPixels($('panel-canvas'), shown.panel);
      $('panel-caption').textContent = 'What the panel shows';
    }
    zoomViews();
  }

  async function showDetail(index, mine) {
    const f = files[index];
    if (!f || !f.result) return;
    for (const g of files) g.row.classList.toggle('selected', g === f);
    const section = $('detail');
    section.hidden = false;
    $('detail-title').textContent = f.name;
    const dl = $('detail-downloads');
    dl.textContent = '';
    if (!f.result.ok) {
      $('detail-why').textContent = 'Not converted: ' + f.result.text + ' (reason ' + f.result.reason + ')';
    } else {
      const r = f.result.report;
      $('detail-why').textContent = 'Wrote ' + r.format + (r.format !== settings.format ? ' (asked for ' + settings.format + ')' : '') +
        ', ' + r.width + ' × ' + r.height + ', ' + (r.typeCode >= 4 ? 'raw pixels' : 'container') + ', ' +
        f.result.bytes.length.toLocaleString('en') + ' bytes: ' + r.whyText + '.' +
        (r.paletteEntries ? ' Palette of ' + r.paletteEntries + ' entries.' : '') +
        (f.result.framed === 'container' ? ' The input was a converted output: its container was converted.' : '');
      dl.appendChild(downloadButtons(f));
    }
    const answer = await ask({
      kind: 'detail', bytes: f.bytes, converted: f.result.ok ? f.result.bytes : new Uint8Array(0),
      options: DaxoOptions.toRecord(settings), palette: f.result.palette,
    });
    if (mine !== generation || selected !== index) return;
    shown = { source: answer.source.ok ? answer.source : null, panel: f.result.ok && answer.panel.ok ? answer.panel : null,
      format: f.result.ok ? f.result.report.format : '' };
    if (shown.source) putPixels($('source-canvas'), shown.source);
    else { $('source-canvas').width = 0; $('source-canvas').height = 0; }
    if (shown.panel) drawPanel();
    else { $('panel-canvas').width = 0; $('panel-canvas').height = 0; zoomViews(); }
    fillSizes(answer.sizes || []);
    section.dataset.ready = 'true';
  }

  function fillSizes(rows) {
    const body = $('sizes-rows');
    body.textContent = '';
    for (const r of rows) {
      const tr = document.createElement('tr');
      const cells = [r.format, r.raw === null ? '–' : r.raw.toLocaleString('en'),
        r.compressed === null ? '–' : r.compressed.toLocaleString('en'), r.raw === null || r.compressed === null ? r.reason : ''];
      cells.forEach((text, i) => {
        const td = document.createElement(i === 0 ? 'th' : 'td');
        if (i === 0) td.scope = 'row';
        if (i === 1 || i === 2) td.className = 'num';
        td.textContent = text;
        tr.appendChild(td);
      });
      body.appendChild(tr);
    }
  }

  // ---- wiring ----

  fillChoices();
  const fromUrl = DaxoOptions.fromQuery(location.search);
  settings = fromUrl.settings;
  writeForm(settings);
  showProblems(fromUrl.problems);
  $('link').href = location.pathname + location.search;

  $('options').addEventListener('change', settingsChanged);
  $('options').addEventListener('submit', (e) => e.preventDefault());
  $('files').addEventListener('change', (e) => { addFiles(e.target.files); e.target.value = ''; });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer && e.dataTransfer.files.length) addFiles(e.dataTransfer.files);
  });
  $('zoom').addEventListener('change', zoomViews);
  $('show-diff').addEventListener('change', drawPanel);
  $('download-all').addEventListener('click', () => {
    const entries = [];
    const used = new Set();
    const unique = (name) => {
      let n = name, k = 2;
      while (used.has(n)) n = stem(name) + '-' + k++ + name.slice(stem(name).length);
      used.add(n);
      return n;
    };
    for (const f of files) {
      if (!f.result || !f.result.ok) continue;
      const name = unique(outputName(f));
      entries.push({ name, bytes: f.result.bytes });
      if (f.result.palette) entries.push({ name: unique(name + '.pal'), bytes: palFile(f.result.palette) });
    }
    download('daxo-outputs.zip', DaxoZip.storedZip(entries), 'application/zip');
  });
})();
