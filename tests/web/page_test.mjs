// The browser build in real headless Chromium, driven over its DevTools
// protocol (node's own WebSocket client):
//
//   node --experimental-websocket tests/web/page_test.mjs BUILD_DIR [--shots DIR]
//
// Steps, each waiting for what the page prints to its console:
//   1. a phone-sized page (540 x 960, touch) loads ?bot=1&seed=7&stages=1 from
//      a loopback server; the boot splash, then the game;
//   2. the bot plays stage 1 to its end: its report line arrives in the
//      console in the --report form, the run ends and the saved state is
//      stored in the browser;
//   3. the page is reloaded without the bot: the saved state is the one
//      stored before the reload (the same custom user id, the stage level
//      the report left), and the daily access report reached the origin once;
//   4. a real touch drag (touch events, as a finger sends them) moves the box
//      sideways and lets go: the launcher reports the release away from where
//      it started;
//   5. a screenshot of the page is not blank (many colours, not one).
// MD_SKIP_WEB=1 skips it (exit 77, CTest's skip code), for quick local runs;
// MD_WEB_VERBOSE=1 echoes the page's console.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync, existsSync, mkdirSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {inflateSync} from 'node:zlib';

const SKIP = 77;
if (process.env.MD_SKIP_WEB === '1') {
  console.log('page test skipped (MD_SKIP_WEB=1)');
  process.exit(SKIP);
}
if (typeof WebSocket === 'undefined') {
  console.error('page test: this node has no WebSocket client (node 20 needs --experimental-websocket)');
  process.exit(1);
}

const argv = process.argv.slice(2);
const buildDir = path.resolve(argv[0] || 'build/web');
const shotsAt = argv.indexOf('--shots');
const shotsDir = shotsAt >= 0 ? path.resolve(argv[shotsAt + 1]) : null;
const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
if (!existsSync(path.join(buildDir, 'index.html'))) {
  console.error(`page test: ${buildDir}/index.html is missing; build it with scripts/web --build`);
  process.exit(1);
}

const children = [];
let profile = null;
// Each child leads its own process group (Chromium starts helpers), which
// is ended whole.
function cleanUp() {
  for (const c of children) {
    if (c.exitCode !== null) continue;
    try { process.kill(-c.pid, 'SIGKILL'); } catch { c.kill('SIGKILL'); }
  }
  if (profile) {
    try { rmSync(profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100}); } catch {}
  }
}
process.on('exit', cleanUp);
function fail(message) {
  console.error('FAIL: ' + message);
  process.exitCode = 1;
  process.exit(1);
}
function step(message) {
  console.log(`[${((Date.now() - t0) / 1000).toFixed(1)} s] ${message}`);
}
const t0 = Date.now();
const sleep = ms => new Promise(r => setTimeout(r, ms));

// Reads lines from a child's stream and hands each to `onLine`.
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

// Resolves with the first value `fn` returns that is not undefined, polled
// every 50 ms, or rejects after `ms`.
async function waitFor(what, ms, fn) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v !== undefined) return v;
    if (Date.now() > end) fail(`timed out after ${ms / 1000} s waiting for ${what}`);
    await sleep(50);
  }
}

// --- The loopback server ------------------------------------------------
const accessReports = [];
const server = spawn('python3', [path.join(repoRoot, 'tools/web/serve.py'), buildDir, '--port', '0'],
                     {env: {...process.env, MD_WEB_SERVE_QUIET: '1'}, stdio: ['ignore', 'pipe', 'pipe'], detached: true});
children.push(server);
let origin = null;
lines(server.stdout, l => {
  const m = l.match(/^serving .* on (http:\/\/127\.0\.0\.1:\d+)\//);
  if (m) origin = m[1];
  else if (l.startsWith('{')) accessReports.push(JSON.parse(l));
});
lines(server.stderr, l => console.error('server: ' + l));
await waitFor('the loopback server', 10000, () => origin ?? (server.exitCode !== null ? fail('server exited') : undefined));

// --- Chromium -----------------------------------------------------------
profile = mkdtempSync(path.join(tmpdir(), 'md-chromium-'));
const flags = [
  '--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--autoplay-policy=no-user-gesture-required', '--no-first-run', '--no-default-browser-check',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
  '--disable-backgrounding-occluded-windows', '--window-size=540,960',
  `--user-data-dir=${profile}`, '--remote-debugging-port=0', 'about:blank',
];
// Chromium's sandbox refuses to run as root.
if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
const chromium = spawn(process.env.CHROMIUM || 'chromium', flags, {stdio: ['ignore', 'ignore', 'pipe'], detached: true});
children.push(chromium);
let browserWs = null;
lines(chromium.stderr, l => {
  const m = l.match(/DevTools listening on (ws:\/\/\S+)/);
  if (m) browserWs = m[1];
});
chromium.on('error', e => fail(`cannot start chromium: ${e.message}`));
await waitFor('Chromium\'s DevTools endpoint', 30000,
              () => browserWs ?? (chromium.exitCode !== null ? fail('chromium exited') : undefined));

// --- The DevTools protocol ---------------------------------------------
const ws = new WebSocket(browserWs);
await new Promise((res, rej) => { ws.onopen = res; ws.onerror = () => rej(new Error('DevTools socket')); });
let nextId = 0;
const pending = new Map();
const console_ = [];   // every console line of the page, in order
const problems = [];   // uncaught exceptions in the page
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
      console_.push(l);
      if (process.env.MD_WEB_VERBOSE === '1') console.log('page: ' + l);
    }
  } else if (msg.method === 'Runtime.exceptionThrown') {
    const d = msg.params.exceptionDetails;
    problems.push((d.exception && d.exception.description) || d.text);
  }
};
function send(method, params = {}, sessionId) {
  const id = ++nextId;
  ws.send(JSON.stringify({id, method, params, sessionId}));
  return new Promise((res, rej) => pending.set(id, {res, rej, method}));
}
const {targetId} = await send('Target.createTarget', {url: 'about:blank'});
const {sessionId} = await send('Target.attachToTarget', {targetId, flatten: true});
const page = (method, params) => send(method, params, sessionId);
await page('Runtime.enable');
await page('Page.enable');
await page('Emulation.setDeviceMetricsOverride', {width: 540, height: 960, deviceScaleFactor: 1, mobile: true});
await page('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});

async function evaluate(expression) {
  const r = await page('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
  return r.result.value;
}
// The index of the first console line at or after `from` that `test` accepts.
function consoleLine(from, test) {
  for (let i = from; i < console_.length; ++i) if (test(console_[i])) return i;
  return undefined;
}
function checkNoProblems() {
  if (problems.length) fail('the page threw: ' + problems.join(' | '));
  const bad = console_.filter(l => /\[error\]|\bAborted\b|RuntimeError/.test(l));
  if (bad.length) fail('the page logged errors:\n  ' + bad.join('\n  '));
}
async function screenshot(name) {
  const {data} = await page('Page.captureScreenshot', {format: 'png'});
  const png = Buffer.from(data, 'base64');
  if (shotsDir) {
    mkdirSync(shotsDir, {recursive: true});
    writeFileSync(path.join(shotsDir, name), png);
  }
  return png;
}
const prefsFile = '/data/multidrop/prefs.json';
const readPrefs = () => evaluate(
    `(() => { try { return JSON.parse(Module.FS.readFile(${JSON.stringify(prefsFile)}, {encoding: 'utf8'})); }` +
    ` catch (e) { return null; } })()`);

// --- 1, 2: the bot plays stage 1 to its end -------------------------------
let mark = console_.length;
await page('Page.navigate', {url: `${origin}/?bot=1&seed=7&stages=1&stats=1`});
step('page loading: ?bot=1&seed=7&stages=1&stats=1');
await waitFor('the program to start', 60000, () => consoleLine(mark, l => l.includes('multidrop starting: seed 7')));
const size = await evaluate('[Module.canvas.width, Module.canvas.height]');
if (size[0] !== 540 || size[1] !== 960) fail(`the canvas is ${size[0]} x ${size[1]}, not the 540 x 960 screen`);
const webgl = await evaluate('!!(Module.canvas.getContext("webgl2"))');
if (!webgl) fail('the canvas has no WebGL 2 context');
step('running on a 540 x 960 WebGL 2 canvas');
// The boot scene (the splash), then the game scene.
const bootAt = await waitFor('the boot scene', 30000, () => consoleLine(mark, l => l.includes('"scene":"boot"')));
const gameAt = await waitFor('the game scene', 30000, () => consoleLine(bootAt, l => l.includes('"scene":"game"')));
step('boot splash, then the game');
const reportAt = await waitFor('the stage report line', 300000, () => {
  checkNoProblems();
  return consoleLine(gameAt, l => l.startsWith('{"stage":'));
});
const report = JSON.parse(console_[reportAt]);
for (const key of ['stage', 'level', 'result', 'score', 'coins', 'rank', 'peak_balls', 'sim_seconds', 'wall_ms']) {
  if (!(key in report)) fail(`the report line has no "${key}": ${console_[reportAt]}`);
}
if (report.stage !== 1 || report.level !== 0 || !['clear', 'fail'].includes(report.result)) {
  fail('unexpected report line: ' + console_[reportAt]);
}
step('report line: ' + console_[reportAt]);
await waitFor('the saved state to be stored at the end of the run', 30000,
              () => consoleLine(reportAt, l => l.includes('saved state stored (run ended)')));
const before = await readPrefs();
if (!before) fail(`${prefsFile} was not written`);
await screenshot('stage-end.png');

// --- 3: reload; the saved state is still there ----------------------------
mark = console_.length;
await page('Page.navigate', {url: `${origin}/?seed=8&log=debug&stats=1`});
step('reloaded without the bot: ?seed=8&log=debug&stats=1');
await waitFor('the program to start again', 60000, () => consoleLine(mark, l => l.includes('multidrop starting: seed 8')));
const after = await readPrefs();
if (!after) fail(`after the reload ${prefsFile} is gone`);
const idKeys = Object.keys(before).filter(k => typeof before[k] === 'string' && /^[0-9a-f]{32}$/.test(before[k]));
if (!idKeys.length) fail('the saved state holds no custom user id: ' + JSON.stringify(before));
for (const k of idKeys) if (after[k] !== before[k]) fail(`saved "${k}" changed over the reload: ${before[k]} -> ${after[k]}`);
const levelKey = 'BallStageLevel';
const wantLevel = report.result === 'clear' ? 1 : 0;
if ((after[levelKey] ?? 0) !== (before[levelKey] ?? 0)) fail(`${levelKey} changed over the reload`);
if (report.result === 'clear' && (before[levelKey] ?? 0) < wantLevel) {
  fail(`after a clear the saved ${levelKey} is ${before[levelKey]}, not ${wantLevel}`);
}
step(`saved state kept over the reload (${idKeys.length} id, ${levelKey} ${after[levelKey] ?? 0})`);

// --- 4: a real touch drag of the box -------------------------------------
// The game scene is up once the splash is gone and the launcher is armed
// (about 1 s into the stage).
await waitFor('the game scene', 60000, () => consoleLine(mark, l => l.includes('"scene":"game"')));
await sleep(2000);
// The box sits above the middle of the screen (the bot presses at the same
// spot through the camera).
const from = {x: 270, y: 302};
const to = {x: 400, y: 302};
const touch = (type, p) => page('Input.dispatchTouchEvent',
                                {type, touchPoints: type === 'touchEnd' ? [] : [{x: p.x, y: p.y, id: 1}]});
mark = console_.length;
await touch('touchStart', from);
for (let i = 1; i <= 20; ++i) {
  await sleep(16);
  await touch('touchMove', {x: from.x + (to.x - from.x) * i / 20, y: from.y});
}
await sleep(300);
await touch('touchEnd', to);
const releaseAt = await waitFor('the launcher to take the drag', 10000,
                                () => consoleLine(mark, l => l.includes('launcher: released at x')));
const releasedX = Number(console_[releaseAt].match(/released at x (-?[\d.]+)/)[1]);
if (!(releasedX > 0.5)) fail(`the drag to the right left the box at x ${releasedX}`);
step(`touch drag: the box let go at x ${releasedX}`);
await sleep(1500);

// --- 5: the screenshot is not blank --------------------------------------
const png = await screenshot('game.png');
const colours = distinctColours(png);
if (colours < 50) fail(`the screenshot has only ${colours} colours: blank`);
step(`screenshot: ${colours} distinct colours`);
checkNoProblems();
const installs = accessReports.filter(r => r.access.access_type === 'install');
if (accessReports.length < 1 || installs.length !== 1) {
  fail(`access reports at the origin: ${JSON.stringify(accessReports)} (want one install)`);
}
if (accessReports.length !== 1) fail(`the access report was posted ${accessReports.length} times on one day`);
step('access report posted once to the page\'s origin: ' + accessReports[0].order.join(','));
console.log('page test passed');
ws.close();
process.exit(0);

// Distinct colours in a PNG screenshot (8-bit RGB or RGBA, no interlace),
// counted on every 7th pixel.
function distinctColours(buf) {
  let off = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (off < buf.length) {
    const len = buf.readUInt32BE(off);
    const type = buf.toString('ascii', off + 4, off + 8);
    const body = buf.subarray(off + 8, off + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = {2: 3, 6: 4}[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) fail('screenshot: not an 8-bit RGB(A) PNG');
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    off += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const prev = Buffer.alloc(stride), cur = Buffer.alloc(stride);
  const seen = new Set();
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? cur[x - channels] : 0, b = prev[x], c = x >= channels ? prev[x - channels] : 0;
      let v = line[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[x] = v & 255;
    }
    for (let x = 0; x < width; x += 7) {
      const i = x * channels;
      seen.add((cur[i] << 16) | (cur[i + 1] << 8) | cur[i + 2]);
    }
    cur.copy(prev);
  }
  return seen.size;
}
