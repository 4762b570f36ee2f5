// The browser build in real headless Chromium, driven over its DevTools
// protocol (node's own WebSocket client), each run in a fresh browser:
//
//   node --experimental-websocket tests/web/page_test.mjs BUILD_DIR MODE [--shots DIR] [--native PROGRAM]
//
// Both load a phone-sized page (540 x 960, touch) from a loopback server and
// see the boot splash, then the game, on a WebGL 2 canvas; each step waits
// for what the page prints to its console.
//   play:  a first visit stores its saved state in the browser; after a
//          reload the saved state is the one stored (every key, the custom
//          user id among them); a real touch drag (touch events, as a finger
//          sends them) moves the box sideways and lets it go, with the
//          sound playing; the screenshot is not blank; the daily access
//          report reached the origin once, with the package name of the
//          settings the page fetched from there.
//   stage: ?bot=1&seed=1&stages=1: the bot clears stage 1 in lock-step, its
//          report line arrives in the console in the --report form (with
//          --native: the same line as the desktop's headless bot run, wall_ms
//          apart), the screenshot is not blank, and the run ends with the next
//          stage level stored.
//   native-to-browser: a bot run recorded by the desktop program (--native,
//          headless, --record) plays in the page (?replay=URL) to the same
//          report line, its hash included (wall_ms apart); a replay from
//          another origin is refused.
//   browser-to-native: a bot run recorded in the page (?record=1) is offered
//          as a download and plays in the desktop program (--replay) to the
//          same report line.
// The stage and replay modes run with the CPU slowed down four times
// (Emulation.setCPUThrottlingRate): lock-step keeps the game the same.
// MD_SKIP_WEB=1 skips it (exit 77, CTest's skip code), for quick local runs;
// MD_WEB_VERBOSE=1 echoes the page's console.
import {spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {inflateSync} from 'node:zlib';

import {fail, openBrowser, sleep, step, waitFor} from './browser.mjs';

const SKIP = 77;
if (process.env.MD_SKIP_WEB === '1') {
  console.log('page test skipped (MD_SKIP_WEB=1)');
  process.exit(SKIP);
}

const argv = process.argv.slice(2);
const buildDir = path.resolve(argv[0] || 'build/web');
const mode = argv[1];
const modes = ['play', 'stage', 'native-to-browser', 'browser-to-native'];
if (!modes.includes(mode)) fail(`usage: page_test.mjs BUILD_DIR ${modes.join('|')} [--shots DIR] [--native PROGRAM]`);
const shotsAt = argv.indexOf('--shots');
const shotsDir = shotsAt >= 0 ? path.resolve(argv[shotsAt + 1]) : null;
const nativeAt = argv.indexOf('--native');
const nativeProgram = nativeAt >= 0 ? path.resolve(argv[nativeAt + 1]) : null;
if (mode.includes('native') && !nativeProgram) fail(`${mode} needs --native PROGRAM (the desktop build)`);
const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

const b = await openBrowser({buildDir, repoRoot, shotsDir});
const {consoleLines: console_, problems, accessReports, evaluate, consoleLine, screenshot, touch} = b;
function checkNoProblems() {
  if (problems.length) fail('the page threw: ' + problems.join(' | '));
  const bad = console_.filter(l => /\[error\]|\bAborted\b|RuntimeError/.test(l));
  if (bad.length) fail('the page logged errors:\n  ' + bad.join('\n  '));
}
const prefsFile = '/data/multidrop/prefs.json';
const readPrefs = () => evaluate(
    `(() => { try { return JSON.parse(Module.FS.readFile(${JSON.stringify(prefsFile)}, {encoding: 'utf8'})); }` +
    ` catch (e) { return null; } })()`);

// Loads `query` and waits for the boot splash, then the game scene.
async function load(query, seed) {
  const mark = console_.length;
  await b.navigate(query);
  step('page loading: ' + query);
  await waitFor('the program to start', 60000, () => consoleLine(mark, l => l.includes(`multidrop starting: seed ${seed}`)));
  const size = await evaluate('[Module.canvas.width, Module.canvas.height]');
  if (size[0] !== 540 || size[1] !== 960) fail(`the canvas is ${size[0]} x ${size[1]}, not the 540 x 960 screen`);
  if (!(await evaluate('!!Module.canvas.getContext("webgl2")'))) fail('the canvas has no WebGL 2 context');
  const bootAt = await waitFor('the boot scene', 30000, () => consoleLine(mark, l => l.includes('"scene":"boot"')));
  const gameAt = await waitFor('the game scene', 30000, () => consoleLine(bootAt, l => l.includes('"scene":"game"')));
  step('a 540 x 960 WebGL 2 canvas: the boot splash, then the game');
  return {mark, gameAt};
}

// The desktop program, headless, in a scratch folder; its report lines.
const scratch = nativeProgram ? mkdtempSync(path.join(tmpdir(), 'md-page-replay-')) : null;
process.on('exit', () => { if (scratch) rmSync(scratch, {recursive: true, force: true}); });
function runNative(args, what) {
  const r = spawnSync(nativeProgram, ['--headless', '--report', path.join(scratch, 'report.jsonl'), ...args],
                      {cwd: scratch, encoding: 'utf8', timeout: 300000});
  if (r.status !== 0) fail(`the desktop program (${what}) exited with ${r.status}:\n${r.stdout}${r.stderr}`);
  const lines = readFileSync(path.join(scratch, 'report.jsonl'), 'utf8').split('\n').filter(Boolean);
  rmSync(path.join(scratch, 'report.jsonl'));
  return lines;
}
const withoutWallMs = line => line.replace(/,"wall_ms":\d+/, '');
// The page's report lines from console line `from` on, `count` of them.
async function reportLines(from, count, ms) {
  const lines = [];
  await waitFor(`${count} report line(s)`, ms, () => {
    checkNoProblems();
    for (let i = from; i < console_.length && lines.length < count; ++i) {
      if (console_[i].startsWith('{"stage":')) {
        lines.push(console_[i]);
        from = i + 1;
      }
    }
    return lines.length >= count ? lines : undefined;
  });
  return lines;
}

async function screenshotNotBlank(name) {
  const colours = distinctColours(await screenshot(name));
  if (colours < 50) fail(`the screenshot has only ${colours} colours: blank`);
  step(`screenshot ${name}: ${colours} distinct colours`);
}

if (mode === 'native-to-browser') {
  // --- Another origin's replay is refused, and nothing starts ---------------
  const mark = console_.length;
  const elsewhere = b.origin.replace('127.0.0.1', 'localhost') + '/replays/x.jsonl';
  await b.navigate('?replay=' + encodeURIComponent(elsewhere));
  await waitFor('the refusal of another origin\'s replay', 30000,
                () => consoleLine(mark, l => l.includes('is not on this page\'s origin')));
  const status = await evaluate('document.getElementById("status").textContent');
  if (!status.includes('only replays from it are played')) fail(`the page shows "${status}", not the refusal`);
  await sleep(1000);
  if (consoleLine(mark, l => l.includes('multidrop starting')) !== undefined) fail('the program started anyway');
  step('a replay from another origin is refused: ' + status);

  // --- A desktop recording plays in the page ---------------------------------
  const recorded = path.join(scratch, 'desktop.jsonl');
  const want = runNative(['--bot', '--seed', '1', '--stages', '1', '--data-dir', path.join(scratch, 'data'),
                          '--record', recorded], 'recording');
  step('desktop recording: ' + want.join(' '));
  // Served from the page's own origin (the build folder), for this run only.
  const served = path.join(buildDir, 'test-replays');
  mkdirSync(served, {recursive: true});
  const name = `desktop-${process.pid}.jsonl`;
  writeFileSync(path.join(served, name), readFileSync(recorded));
  process.on('exit', () => rmSync(path.join(served, name), {force: true}));
  await b.page('Emulation.setCPUThrottlingRate', {rate: 4});
  const {gameAt} = await load('?replay=test-replays/' + name + '&stats=1', 1);
  const got = await reportLines(gameAt, want.length, 400000);
  for (let i = 0; i < want.length; ++i) {
    if (withoutWallMs(got[i]) !== withoutWallMs(want[i])) {
      fail(`the page played the desktop's replay to another game:\n  desktop: ${want[i]}\n  page:    ${got[i]}`);
    }
  }
  step('the page, four times slower, played it to the same report line: ' + got.join(' '));
  await waitFor('the replay to end', 300000, () => consoleLine(gameAt, l => l.includes('played to its end')));
} else if (mode === 'browser-to-native') {
  // --- A page recording plays on the desktop ---------------------------------
  await b.page('Emulation.setCPUThrottlingRate', {rate: 4});
  const {gameAt} = await load('?bot=1&seed=3&stages=1&record=1&stats=1', 3);
  const got = await reportLines(gameAt, 1, 400000);
  step('page report line (four times slower): ' + got[0]);
  const offeredAt = await waitFor('the recorded replay to be offered', 300000,
                                  () => consoleLine(gameAt, l => l.includes('replay recorded (')));
  step(console_[offeredAt]);
  const link = await evaluate('(() => { const a = document.getElementById("replay-download");' +
                              ' return a ? [a.href, a.download] : null; })()');
  if (!Array.isArray(link) || !link[0].startsWith('blob:') || !link[1].endsWith('.jsonl')) {
    fail('the page offers no download of the replay: ' + JSON.stringify(link));
  }
  const text = await evaluate('new TextDecoder().decode(Module.FS.readFile(Module.mdReplay.path))');
  const file = path.join(scratch, 'page.jsonl');
  writeFileSync(file, text);
  const replayed = runNative(['--replay', file], 'replay');
  if (replayed.length !== 1 || withoutWallMs(replayed[0]) !== withoutWallMs(got[0])) {
    fail(`the desktop played the page's replay to another game:\n  page:    ${got[0]}\n  desktop: ${replayed.join(' ')}`);
  }
  step('the desktop played it to the same report line: ' + replayed[0]);
} else if (mode === 'stage') {
  // Four times slower: in lock-step the bot still plays the headless game.
  await b.page('Emulation.setCPUThrottlingRate', {rate: 4});
  const {gameAt} = await load('?bot=1&seed=1&stages=1&stats=1', 1);
  const reportAt = await waitFor('the stage report line', 180000, () => {
    checkNoProblems();
    return consoleLine(gameAt, l => l.startsWith('{"stage":'));
  });
  const line = console_[reportAt];
  const report = JSON.parse(line);
  for (const key of ['stage', 'level', 'result', 'score', 'coins', 'rank', 'peak_balls', 'sim_seconds', 'wall_ms']) {
    if (!(key in report)) fail(`the report line has no "${key}": ${line}`);
  }
  // Seed 1 drops the box where the course multiplies the balls well past the
  // goal's 50.
  if (report.stage !== 1 || report.level !== 0 || report.result !== 'clear' || !(report.score >= 50)) {
    fail('the bot did not clear stage 1: ' + line);
  }
  step('report line: ' + line);
  // Lock-step: the page played the headless desktop game, bit for bit.
  if (nativeProgram) {
    const desktop = runNative(['--bot', '--seed', '1', '--stages', '1', '--data-dir', path.join(scratch, 'data')],
                              'the same bot run');
    if (withoutWallMs(desktop[0]) !== withoutWallMs(line)) {
      fail(`the page's bot played another game than the desktop's:\n  desktop: ${desktop[0]}\n  page:    ${line}`);
    }
    step('the desktop, headless, played the same game: ' + desktop[0]);
  }
  await screenshotNotBlank('stage-end.png');
  // The run ends when the next stage begins: after the clear screen, the
  // payout (and a rewarded bonus video, when the bot takes one) and the move
  // to the next level, which is saved.
  await waitFor('the saved state to be stored at the end of the run', 150000,
                () => consoleLine(reportAt, l => l.includes('saved state stored (run ended)')));
  const saved = await readPrefs();
  if (!saved) fail(`${prefsFile} was not written`);
  if (saved.BallStageLevel !== 1) fail(`after the clear the saved stage level is ${saved.BallStageLevel}, not 1`);
  step('the run ended with the next stage level stored');
} else {
  // --- A first visit stores its saved state --------------------------------
  const first = await load('?seed=3&stats=1', 3);
  await waitFor('the first saved state to be stored', 30000,
                () => consoleLine(first.mark, l => l.includes('saved state stored')));
  const before = await readPrefs();
  if (!before) fail(`${prefsFile} was not written`);
  if (!Object.values(before).some(v => typeof v === 'string' && /^[0-9a-f]{32}$/.test(v))) {
    fail('the saved state holds no custom user id: ' + JSON.stringify(before));
  }

  // --- Reload: the saved state is still there ------------------------------
  const second = await load('?seed=8&log=debug&stats=1', 8);
  const after = await readPrefs();
  if (!after) fail(`after the reload ${prefsFile} is gone`);
  for (const [k, v] of Object.entries(before)) {
    if (JSON.stringify(after[k]) !== JSON.stringify(v)) {
      fail(`saved "${k}" changed over the reload: ${JSON.stringify(v)} -> ${JSON.stringify(after[k])}`);
    }
  }
  step(`saved state kept over the reload (${Object.keys(before).length} keys, the custom user id among them)`);

  // --- A real touch drag of the box -----------------------------------------
  // The launcher is armed about 1 s into the stage. The box sits above the
  // middle of the screen (where the bot presses through the camera).
  await sleep(2000);
  const from = {x: 270, y: 302};
  const to = {x: 400, y: 302};
  const mark = console_.length;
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
  // The sound device is open and playing (the test browser needs no gesture).
  const audio = await evaluate('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"');
  if (audio !== 'running') fail(`the audio context is ${audio}, not running`);
  await sleep(1500);
  await screenshotNotBlank('game.png');

  // --- One access report a day, to the page's origin ------------------------
  const installs = accessReports.filter(r => r.access.access_type === 'install');
  if (accessReports.length !== 1 || installs.length !== 1) {
    fail(`access reports at the origin: ${JSON.stringify(accessReports)} (want one, an install)`);
  }
  step('access report posted once to the page\'s origin: ' + accessReports[0].order.join(','));
  // Its package name came from the settings the page fetched from its server.
  const settings = JSON.parse(readFileSync(path.join(buildDir, 'config/platform.json'), 'utf8'));
  if (accessReports[0].access.package_name !== settings.package_id) {
    fail(`the report's package_name is ${accessReports[0].access.package_name}, not the settings' ${settings.package_id}`);
  }
}
checkNoProblems();
console.log(`page test (${mode}) passed`);
b.close();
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
