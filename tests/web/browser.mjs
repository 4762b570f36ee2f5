// Headless Chromium on a page of the browser build, for the page test and
// the frame-time measurement: a loopback server (tools/web/serve.py) for
// the page in build/web/site, Chromium with software WebGL 2, and its DevTools protocol over
// node's own WebSocket client, as a phone-sized page with touch.
//
//   const b = await openBrowser({buildDir, repoRoot});
//   await b.navigate('?bot=1');  await b.waitFor(...);  b.close();
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';

export const sleep = ms => new Promise(r => setTimeout(r, ms));
const t0 = Date.now();

export function fail(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}

export function step(message) {
  console.log(`[${((Date.now() - t0) / 1000).toFixed(1)} s] ${message}`);
}

// The first value `fn` gives that is not undefined, polled every 50 ms; a
// failure after `ms`.
export async function waitFor(what, ms, fn) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v !== undefined) return v;
    if (Date.now() > end) fail(`timed out after ${ms / 1000} s waiting for ${what}`);
    await sleep(50);
  }
}

// Calls `onLine` with each line a child writes to `stream`.
function lines(stream, onLine) {
  let buf = '';
  stream.setEncoding('utf8');
  stream.on('data', d => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) {
      onLine(buf.slice(0, i));
      buf = buf.slice(i + 1);
    }
  });
}

export async function openBrowser({buildDir, repoRoot, shotsDir = null, width = 540, height = 960,
                                   deviceScaleFactor = 1}) {
  if (typeof WebSocket === 'undefined') {
    fail('this node has no WebSocket client (node 20 needs --experimental-websocket)');
  }
  if (!existsSync(path.join(buildDir, 'index.html'))) {
    fail(`${buildDir}/index.html is missing; build it with scripts/web --build`);
  }
  const verbose = process.env.MD_WEB_VERBOSE === '1';
  const children = [];
  let profile = null;
  // Each child leads its own process group (Chromium starts helpers), which
  // is ended whole.
  const close = () => {
    for (const c of children) {
      if (c.exitCode !== null) continue;
      try { process.kill(-c.pid, 'SIGKILL'); } catch { c.kill('SIGKILL'); }
    }
    children.length = 0;
    if (profile) {
      try { rmSync(profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100}); } catch {}
      profile = null;
    }
  };
  process.on('exit', close);

  // --- The loopback server ----------------------------------------------
  const accessReports = [];
  const server = spawn('python3', [path.join(repoRoot, 'tools/web/serve.py'), buildDir, '--port', '0'], {
    env: {...process.env, MD_WEB_SERVE_QUIET: '1'}, stdio: ['ignore', 'pipe', 'pipe'], detached: true});
  children.push(server);
  let origin = null;
  lines(server.stdout, l => {
    const m = l.match(/^serving .* on (http:\/\/127\.0\.0\.1:\d+)\//);
    if (m) origin = m[1];
    else if (l.startsWith('{')) accessReports.push(JSON.parse(l));
  });
  lines(server.stderr, l => console.error('server: ' + l));
  await waitFor('the loopback server', 10000,
                () => origin ?? (server.exitCode !== null ? fail('the server exited') : undefined));

  // --- Chromium ---------------------------------------------------------
  profile = mkdtempSync(path.join(tmpdir(), 'md-chromium-'));
  const flags = [
    // WebGL 2 without a GPU: ANGLE on SwiftShader.
    '--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--autoplay-policy=no-user-gesture-required', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
    '--disable-backgrounding-occluded-windows', '--disable-dev-shm-usage', `--window-size=${width},${height}`,
    `--user-data-dir=${profile}`, '--remote-debugging-port=0', 'about:blank',
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
  const chromium = spawn(process.env.CHROMIUM || 'chromium', flags,
                         {stdio: ['ignore', 'ignore', 'pipe'], detached: true});
  children.push(chromium);
  let browserWs = null;
  lines(chromium.stderr, l => {
    const m = l.match(/DevTools listening on (ws:\/\/\S+)/);
    if (m) browserWs = m[1];
  });
  chromium.on('error', e => fail(`cannot start chromium: ${e.message}`));
  await waitFor('Chromium\'s DevTools endpoint', 30000,
                () => browserWs ?? (chromium.exitCode !== null ? fail('chromium exited') : undefined));

  // --- The DevTools protocol --------------------------------------------
  const ws = new WebSocket(browserWs);
  await new Promise((res, rej) => {
    ws.onopen = res;
    ws.onerror = () => rej(new Error('DevTools socket'));
  });
  let nextId = 0;
  const pending = new Map();
  const consoleLines = [];  // every console line of the page, in order
  const problems = [];      // uncaught exceptions in the page
  const responses = new Map();  // with Network enabled: requestId -> what arrived
  ws.onmessage = ev => {
    const msg = JSON.parse(ev.data);
    if (msg.id !== undefined && pending.has(msg.id)) {
      const {res, rej, method} = pending.get(msg.id);
      pending.delete(msg.id);
      if (msg.error) rej(new Error(`${method}: ${msg.error.message}`));
      else res(msg.result);
      return;
    }
    if (msg.method === 'Runtime.consoleAPICalled') {
      const text = msg.params.args.map(a => a.value ?? a.description ?? '').join(' ');
      for (const l of text.split('\n')) {
        consoleLines.push(l);
        if (verbose) console.log('page: ' + l);
      }
    } else if (msg.method === 'Network.responseReceived') {
      const r = msg.params.response;
      responses.set(msg.params.requestId, {url: r.url, status: r.status, headers: r.headers,
                                           fromServiceWorker: !!r.fromServiceWorker, encoded: 0});
    } else if (msg.method === 'Network.loadingFinished') {
      const r = responses.get(msg.params.requestId);
      if (r) r.encoded = msg.params.encodedDataLength;
    } else if (msg.method === 'Runtime.exceptionThrown') {
      const d = msg.params.exceptionDetails;
      problems.push((d.exception && d.exception.description) || d.text);
    }
  };
  const send = (method, params = {}, sessionId) => {
    const id = ++nextId;
    ws.send(JSON.stringify({id, method, params, sessionId}));
    return new Promise((res, rej) => pending.set(id, {res, rej, method}));
  };
  // A tab: a new target, attached, as a phone's screen with touch.
  let targetId = null, sessionId = null;
  const page = (method, params) => send(method, params, sessionId);
  const openTab = async () => {
    ({targetId} = await send('Target.createTarget', {url: 'about:blank'}));
    ({sessionId} = await send('Target.attachToTarget', {targetId, flatten: true}));
    await page('Runtime.enable');
    await page('Page.enable');
    await page('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor, mobile: true});
    await page('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
  };
  await openTab();

  return {
    origin, accessReports, consoleLines, problems, page, responses,
    // Network events on (responses fill in), with the link held to `mbit`
    // megabits a second down (0: as fast as it goes) or cut off.
    async network({mbit = 0, offline = false} = {}) {
      await page('Network.enable', {});
      await page('Network.emulateNetworkConditions', {
        offline, latency: mbit ? 40 : 0, downloadThroughput: mbit ? mbit * 1e6 / 8 : -1,
        uploadThroughput: mbit ? mbit * 1e6 / 8 : -1});
    },
    // Ends the loopback server: nothing answers at the origin any more.
    stopServer() {
      if (server.exitCode !== null) return;
      try { process.kill(-server.pid, 'SIGKILL'); } catch { server.kill('SIGKILL'); }
    },
    // Bytes on the wire (headers and bodies as sent) of the responses so far.
    transferred() {
      let n = 0;
      for (const r of responses.values()) n += r.encoded;
      return n;
    },
    navigate: query => page('Page.navigate', {url: `${origin}/${query}`}),
    // Closes the tab and opens a fresh one (the app closed and launched
    // again); the browser, its profile and the server stay.
    async newTab() {
      await send('Target.closeTarget', {targetId});
      await openTab();
    },
    async evaluate(expression) {
      const r = await page('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
      return r.result.value;
    },
    // The index of the first console line from `from` on that `test` accepts.
    consoleLine(from, test) {
      for (let i = from; i < consoleLines.length; ++i) if (test(consoleLines[i])) return i;
      return undefined;
    },
    async screenshot(name) {
      const {data} = await page('Page.captureScreenshot', {format: 'png'});
      const png = Buffer.from(data, 'base64');
      if (shotsDir && name) {
        mkdirSync(shotsDir, {recursive: true});
        writeFileSync(path.join(shotsDir, name), png);
      }
      return png;
    },
    touch: (type, p) => page('Input.dispatchTouchEvent',
                             {type, touchPoints: type === 'touchEnd' ? [] : [{x: p.x, y: p.y, id: 1}]}),
    close() {
      try { ws.close(); } catch {}
      close();
    },
  };
}
