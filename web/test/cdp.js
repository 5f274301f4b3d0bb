// A headless Chromium driven through its DevTools protocol over
// --remote-debugging-pipe, with node's built-ins only: the browser reads
// NUL-terminated JSON commands on its fd 3 and writes replies and events on
// its fd 4. Pages are reached through flat sessions (one sessionId per page).
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Chromium from DAXO_CHROMIUM, else the first of the usual names on PATH.
function findChromium() {
  if (process.env.DAXO_CHROMIUM) return process.env.DAXO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'chrome']) {
    try {
      return execFileSync('sh', ['-c', 'command -v ' + name], { encoding: 'utf8' }).trim() || null;
    } catch (e) { /* not this one */ }
  }
  return null;
}

class Session {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }
  send(method, params) { return this.browser.send(method, params, this.sessionId); }
  on(method, fn) { this.browser.listeners.push({ method, sessionId: this.sessionId, fn }); }

  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error('page threw: ' + (d.exception && d.exception.description ? d.exception.description : d.text));
    }
    return r.result.value;
  }

  // Polls a page expression until it is truthy; its value, or an error after timeoutMs.
  async waitFor(expression, timeoutMs, what) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.evaluate(expression);
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out waiting for ' + (what || expression));
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  async screenshot(file) {
    const r = await this.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true });
    fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
  }
}

class Browser {
  static async launch(options) {
    const exe = (options && options.executable) || findChromium();
    if (!exe) throw new Error('no chromium found (set DAXO_CHROMIUM)');
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'daxo-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--remote-debugging-pipe', '--user-data-dir=' + profile,
      '--window-size=' + ((options && options.windowSize) || '1280,900')];
    // Chromium will not start as root with its sandbox on; users never run it so.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');
    const child = spawn(exe, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const b = new Browser(child, profile);
    child.stderr.on('data', (d) => { b.stderr += d; if (b.stderr.length > 65536) b.stderr = b.stderr.slice(-32768); });
    await b.send('Browser.getVersion');
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.stderr = '';
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.exited = false;
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const text = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        this.dispatch(JSON.parse(text));
      }
    });
    child.on('exit', (code, signal) => {
      this.exited = true;
      for (const { reject } of this.pending.values()) reject(new Error('chromium exited (' + (code ?? signal) + ')\n' + this.stderr));
      this.pending.clear();
    });
  }

  dispatch(msg) {
    if (msg.id !== undefined) {
      const p = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      if (!p) return;
      if (msg.error) p.reject(new Error(p.method + ': ' + msg.error.message));
      else p.resolve(msg.result);
      return;
    }
    for (const l of this.listeners) {
      if (l.method === msg.method && (l.sessionId === undefined || l.sessionId === msg.sessionId)) l.fn(msg.params, msg.sessionId);
    }
  }

  send(method, params, sessionId) {
    if (this.exited) return Promise.reject(new Error('chromium is not running\n' + this.stderr));
    const id = this.nextId++;
    const msg = { id, method, params: params || {} };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(msg) + '\0');
    });
  }

  on(method, fn) { this.listeners.push({ method, sessionId: undefined, fn }); }

  async newPage(url) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Session(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    const loaded = new Promise((resolve) => page.on('Page.loadEventFired', resolve));
    await page.send('Page.navigate', { url });
    await loaded;
    return page;
  }

  async close() {
    if (!this.exited) {
      const gone = new Promise((resolve) => this.child.once('exit', resolve));
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

module.exports = { Browser, findChromium };
