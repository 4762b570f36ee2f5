// The browser build in real headless Chromium, driven over its DevTools
// protocol (node's own WebSocket client), each run in a fresh browser:
//
//   node --experimental-websocket tests/web/page_test.mjs SITE_DIR MODE [--shots DIR] [--native PROGRAM]
//
// SITE_DIR is the page `scripts/web --build` makes (build/web/site). Each
// mode loads a phone-sized page (540 x 960 unless said, touch) from a
// loopback server and sees the boot splash, then the game, on a WebGL 2
// canvas; each step waits for what the page prints to its console.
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
//          apart), every sound it counts was mixed by the browser's audio as
//          often as it played, the music plays, the screenshot is not blank,
//          and the run ends with the next
//          stage level stored.
//   shapes: at 390 x 844, 360 x 800, 412 x 915 and 768 x 1024 (one page load
//          each, one browser) the drawing buffer is the page's size, both
//          side walls of the course show with the floor between them (the
//          screenshot's pixels at the course's edges), and every button on
//          the screen canvases lies inside the screen (and inside the safe
//          area of a screen with a notch and a home bar); at a device pixel
//          ratio of 3 the buffer is twice the page's size (the render scale
//          stops at 2), ?dpr=1 sets it to the page's size, and a rotation
//          resizes it without a reload.
//   offline: after a first visit the service worker holds the build; with
//          the network off (and the server gone) a new load of the page
//          starts the game from it and the bot clears stage 1.
//   update: a new build put on the server while a game runs installs
//          beside the running one and waits: the game goes on with its own
//          build; the next launch of the page (its tab closed, a new one
//          opened) takes the new build before its game starts, and the old
//          build's files go.
//   transfer: a first load's bytes on the wire are printed; the server sends
//          the gzip copy to a gzip-only browser (and brotli, plain, 304s)
//          with Vary and the cache lifetimes (a year, immutable, for the
//          hashed files; no-cache for the page and the service worker); the
//          manifest and its icons make the page installable.
//   lost:  the WebGL context is lost in the middle of stage 1 (the game
//          pauses, the sound with it), then restored: the renderer builds
//          its GL objects again, the screenshot after it is not blank, and
//          the bot still clears the stage.
//   loadbar: a first load over a 4 Mbit/s link shows the loading screen's
//          bar moving (two screenshots differ in the bar) before the first
//          frame; the time to the first frame is printed.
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
import {cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import http from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {gunzipSync} from 'node:zlib';

import {fail, openBrowser, sleep, step, waitFor} from './browser.mjs';
import {decodePng, distinctColours} from './png.mjs';

const SKIP = 77;
if (process.env.MD_SKIP_WEB === '1') {
  console.log('page test skipped (MD_SKIP_WEB=1)');
  process.exit(SKIP);
}

const argv = process.argv.slice(2);
const buildDir = path.resolve(argv[0] || 'build/web/site');
const mode = argv[1];
const modes = ['play', 'stage', 'shapes', 'offline', 'update', 'transfer', 'lost', 'loadbar',
               'native-to-browser', 'browser-to-native'];
if (!modes.includes(mode)) fail(`usage: page_test.mjs SITE_DIR ${modes.join('|')} [--shots DIR] [--native PROGRAM]`);
const shotsAt = argv.indexOf('--shots');
const shotsDir = shotsAt >= 0 ? path.resolve(argv[shotsAt + 1]) : null;
const nativeAt = argv.indexOf('--native');
const nativeProgram = nativeAt >= 0 ? path.resolve(argv[nativeAt + 1]) : null;
if (mode.includes('native') && !nativeProgram) fail(`${mode} needs --native PROGRAM (the desktop build)`);
const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

// The update case changes the files it serves: a copy of the site.
let served = buildDir;
if (mode === 'update') {
  served = mkdtempSync(path.join(tmpdir(), 'md-site-'));
  cpSync(buildDir, served, {recursive: true});
  process.on('exit', () => rmSync(served, {recursive: true, force: true}));
}
const b = await openBrowser({buildDir: served, repoRoot, shotsDir});
const {consoleLines: console_, problems, accessReports, evaluate, consoleLine, screenshot, touch} = b;
// The screen as the page test sets it (Emulation.setDeviceMetricsOverride).
let screen = {width: 540, height: 960, scale: 1};
async function setScreen(width, height, scale = 1) {
  await b.page('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: scale, mobile: true});
  screen = {width, height, scale};
}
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
// `bufferScale`: the drawing buffer's pixels per page pixel the page should
// choose.
async function load(query, seed, bufferScale = 1) {
  const mark = console_.length;
  await b.navigate(query);
  step('page loading: ' + query);
  await waitFor('the program to start', 120000, () => consoleLine(mark, l => l.includes(`multidrop starting: seed ${seed}`)));
  const size = await evaluate('[Module.canvas.width, Module.canvas.height]');
  const want = [Math.round(screen.width * bufferScale), Math.round(screen.height * bufferScale)];
  if (size[0] !== want[0] || size[1] !== want[1]) {
    fail(`the canvas's drawing buffer is ${size[0]} x ${size[1]}, not ${want[0]} x ${want[1]}`);
  }
  if (!(await evaluate('!!Module.canvas.getContext("webgl2")'))) fail('the canvas has no WebGL 2 context');
  const bootAt = await waitFor('the boot scene', 30000, () => consoleLine(mark, l => l.includes('"scene":"boot"')));
  const gameAt = await waitFor('the game scene', 30000, () => consoleLine(bootAt, l => l.includes('"scene":"game"')));
  step(`a ${want[0]} x ${want[1]} WebGL 2 canvas: the boot splash, then the game`);
  return {mark, gameAt};
}

async function screenshotNotBlank(name) {
  const colours = distinctColours(decodePng(await screenshot(name)));
  if (colours < 50) fail(`the screenshot has only ${colours} colours: blank`);
  step(`screenshot ${name}: ${colours} distinct colours`);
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

// Waits for the bot's stage report from console line `from` on and checks
// that it cleared stage 1.
async function stageOneCleared(from) {
  const reportAt = await waitFor('the stage report line', 180000, () => {
    checkNoProblems();
    return consoleLine(from, l => l.startsWith('{"stage":'));
  });
  const line = console_[reportAt];
  const report = JSON.parse(line);
  // Seed 1 drops the box where the course multiplies the balls well past the
  // goal's 50.
  if (report.stage !== 1 || report.level !== 0 || report.result !== 'clear' || !(report.score >= 50)) {
    fail('the bot did not clear stage 1: ' + line);
  }
  step('report line: ' + line);
  return {reportAt, report};
}

// The buttons on the screen canvases, in drawing-buffer pixels (origin
// bottom-left), as the program lays them out.
const buttons = () => evaluate('JSON.parse(UTF8ToString(Module._md_page_buttons()))');

// One HTTP GET to the loopback server with these request headers: status,
// headers and the body as sent (not decoded).
function rawGet(urlPath, headers) {
  return new Promise((res, rej) => {
    const req = http.get(b.origin + urlPath, {headers}, r => {
      const chunks = [];
      r.on('data', c => chunks.push(c));
      r.on('end', () => res({status: r.statusCode, headers: r.headers, body: Buffer.concat(chunks)}));
    });
    req.on('error', rej);
  });
}

// The course's side walls in row `y` of a screenshot: from each screen edge
// inwards, white wall, then the pale blue floor. The floor's first and last
// pixels and the wall pixels beside them.
const isWall = ([r, g, bl]) => r >= 235 && g >= 235 && bl >= 235;
const isFloor = ([r, g, bl]) => r >= 130 && r <= 190 && g >= 225 && bl >= 240;
function wallsInRow(img, y) {
  const w = img.width;
  let first = -1, last = -1;
  for (let x = 0; x + 4 < w; ++x) {
    if ([0, 1, 2, 3, 4].every(k => isFloor(img.at(x + k, y)))) {
      if (first < 0) first = x;
      last = x + 4;
    }
  }
  const near = Math.round(w * 0.12);
  let left = 0, right = 0;
  for (let x = Math.max(0, first - near); x < first; ++x) left += isWall(img.at(x, y));
  for (let x = last + 1; x <= Math.min(w - 1, last + near); ++x) right += isWall(img.at(x, y));
  return {first, last, left, right};
}

if (mode === 'stage') {
  // Four times slower: in lock-step the bot still plays the headless game.
  await b.page('Emulation.setCPUThrottlingRate', {rate: 4});
  const {gameAt} = await load('?bot=1&seed=1&stages=1&stats=1', 1);
  // At the goal's clear the sound device is open and running, and the music
  // plays.
  await waitFor('the goal to clear the stage', 180000, () => {
    checkNoProblems();
    return consoleLine(gameAt, l => l.includes('the stage is cleared'));
  });
  const pageSounds = () => evaluate('JSON.parse(UTF8ToString(Module._md_page_sounds()))');
  const live = await pageSounds();
  if (!live.device) fail('the sound device is not open');
  if (!live.music) fail('the music does not play');
  const context = await evaluate('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"');
  if (context !== 'running') fail(`the audio context is ${context}, not running`);
  await screenshotNotBlank('stage-end.png');
  // The report line comes once the clear screen is over: the next stage
  // begins, and with stages=1 the run ends.
  const {reportAt, report} = await stageOneCleared(gameAt);
  for (const key of ['stage', 'level', 'result', 'score', 'coins', 'rank', 'peak_balls', 'sim_seconds', 'hash', 'sounds', 'wall_ms']) {
    if (!(key in report)) fail(`the report line has no "${key}": ${console_[reportAt]}`);
  }
  // Every sound the stage played reached the browser's mixer, every play of it.
  const sound = await pageSounds();
  const heard = Object.entries(report.sounds).filter(([, n]) => n > 0).map(([name]) => name);
  for (const name of heard) {
    const [plays, mixed] = sound.sounds[name] || [0, 0];
    if (!(plays > 0) || mixed !== plays) fail(`"${name}": ${plays} plays, ${mixed} of them mixed`);
  }
  step(`sounds mixed in the browser: ${heard.join(', ')}; the music playing`);
  // Lock-step: the page played the headless desktop game, bit for bit.
  if (nativeProgram) {
    const desktop = runNative(['--bot', '--seed', '1', '--stages', '1', '--data-dir', path.join(scratch, 'data')],
                              'the same bot run');
    if (withoutWallMs(desktop[0]) !== withoutWallMs(console_[reportAt])) {
      fail(`the page's bot played another game than the desktop's:\n  desktop: ${desktop[0]}\n  page:    ${console_[reportAt]}`);
    }
    step('the desktop, headless, played the same game: ' + desktop[0]);
  }
  // The run ends when the next stage begins: after the clear screen, the
  // payout (and a rewarded bonus video, when the bot takes one) and the move
  // to the next level, which is saved.
  await waitFor('the saved state to be stored at the end of the run', 150000,
                () => consoleLine(reportAt, l => l.includes('saved state stored (run ended)')));
  const saved = await readPrefs();
  if (!saved) fail(`${prefsFile} was not written`);
  if (saved.BallStageLevel !== 1) fail(`after the clear the saved stage level is ${saved.BallStageLevel}, not 1`);
  step('the run ended with the next stage level stored');
} else if (mode === 'native-to-browser') {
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
  const replaysDir = path.join(buildDir, 'test-replays');
  mkdirSync(replaysDir, {recursive: true});
  const name = `desktop-${process.pid}.jsonl`;
  writeFileSync(path.join(replaysDir, name), readFileSync(recorded));
  process.on('exit', () => rmSync(path.join(replaysDir, name), {force: true}));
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
} else if (mode === 'shapes') {
  // --- Phone and tablet screens: the course's width and every button ------
  const shapes = [[390, 844], [360, 800], [412, 915], [768, 1024]];
  for (const [w, h] of shapes) {
    await setScreen(w, h);
    const {gameAt} = await load('?seed=1&stats=1', 1);
    await sleep(1500);  // the stage's first view, the box waiting at the top
    const img = decodePng(await screenshot(`shape-${w}x${h}.png`));
    if (img.width !== w || img.height !== h) fail(`the ${w} x ${h} screenshot is ${img.width} x ${img.height}`);
    const y = Math.round(h * 0.62);  // between the first gates and the pegs below them
    const walls = wallsInRow(img, y);
    if (walls.first <= 0 || walls.last >= w - 1 || walls.left < 3 || walls.right < 3) {
      fail(`at ${w} x ${h} the course's side walls are not both in view in row ${y}: floor from x ${walls.first} to ` +
           `${walls.last}, ${walls.left} wall pixels left of it and ${walls.right} right of it`);
    }
    const shown = await buttons();
    if (!shown.some(bt => bt.name.endsWith('SettingBtn'))) fail(`at ${w} x ${h} no settings button: ${JSON.stringify(shown)}`);
    for (const bt of shown) {
      if (bt.x0 < 0 || bt.y0 < 0 || bt.x1 > w || bt.y1 > h) fail(`at ${w} x ${h} ${bt.name} reaches off the screen: ${JSON.stringify(bt)}`);
    }
    checkNoProblems();
    step(`${w} x ${h}: floor from x ${walls.first} to ${walls.last} between the walls; ` +
         `${shown.length} buttons inside the screen (${shown.map(bt => bt.name.split('/').pop()).join(', ')})`);
    if (consoleLine(gameAt, l => l.includes('[error]')) !== undefined) fail('errors in the console');
  }
  // --- A phone with a notch and a home bar: the buttons keep clear of them --
  const inset = {top: 47, bottom: 34, left: 0, right: 0};
  await setScreen(390, 844);
  await b.page('Emulation.setSafeAreaInsetsOverride', {insets: inset});
  await load('?seed=1&stats=1', 1);
  const seen = await evaluate('Module.mdLayout.insets');
  if (seen.join() !== [inset.left, inset.top, inset.right, inset.bottom].join()) fail(`the page read the insets as ${seen}`);
  await sleep(500);
  for (const bt of await buttons()) {
    if (bt.y1 > 844 - inset.top || bt.y0 < inset.bottom) fail(`${bt.name} is not inside the safe area: ${JSON.stringify(bt)}`);
  }
  await b.page('Emulation.setSafeAreaInsetsOverride', {insets: {top: 0, bottom: 0, left: 0, right: 0}});
  step(`safe-area insets of ${inset.top} px at the top and ${inset.bottom} px at the bottom: every button inside them`);
  // --- The render scale: min(devicePixelRatio, 2), ?dpr= ------------------
  await setScreen(390, 844, 3);
  await load('?seed=1&stats=1', 1, 2);
  await load('?seed=1&stats=1&dpr=1', 1, 1);
  step('at a device pixel ratio of 3 the buffer is 2x the page (780 x 1688), and 1x with ?dpr=1');
  // --- A rotation: the buffer follows without a reload --------------------
  await setScreen(844, 390, 1);
  const rotated = await waitFor('the buffer to follow the rotation', 10000, async () => {
    const [cw, ch, rw, rh] = await evaluate(
        '(() => { const r = Module.canvas.getBoundingClientRect(); return [Module.canvas.width, Module.canvas.height, r.width, r.height]; })()');
    return cw === Math.round(rw) && ch === Math.round(rh) && ch === 390 ? [cw, ch] : undefined;
  });
  await sleep(500);
  await screenshotNotBlank('shape-rotated.png');
  step(`turned to 844 x 390: a ${rotated[0]} x ${rotated[1]} buffer in a 3:4 column`);
} else if (mode === 'offline') {
  // --- A first visit: the service worker takes the build in ---------------
  await b.network({});
  await load('?seed=1&stats=1', 1);
  await waitFor('the service worker', 60000, () => consoleLine(0, l => l.includes('ready for offline play')));
  await waitFor('the page to be under the service worker', 30000,
                async () => (await evaluate('!!navigator.serviceWorker.controller')) || undefined);
  const cachedFiles = await evaluate(
      'caches.keys().then(ks => Promise.all(ks.map(k => caches.open(k).then(c => c.keys())))).then(l => l.flat().map(r => r.url))');
  step(`the service worker is active, holding ${cachedFiles.length} files`);
  // --- The network off, the server gone: the game still starts -------------
  await b.network({offline: true});
  b.stopServer();
  b.responses.clear();
  const {gameAt} = await load('?bot=1&seed=1&stages=1&stats=1', 1);
  const fromNetwork = [...b.responses.values()].filter(r => !r.fromServiceWorker && r.status !== 0);
  if (fromNetwork.length) fail('offline, these came from the network: ' + fromNetwork.map(r => r.url).join(', '));
  step(`offline: the page, the program and its data came from the service worker (${b.responses.size} files)`);
  await stageOneCleared(gameAt);
} else if (mode === 'update') {
  // --- A first visit under build A -------------------------------------------
  await load('?seed=1&stats=1', 1);
  await waitFor('the service worker', 60000, () => consoleLine(0, l => l.includes('ready for offline play')));
  await waitFor('the page to be under the service worker', 30000,
                async () => (await evaluate('!!navigator.serviceWorker.controller')) || undefined);
  const oldBuild = await evaluate('Module.mdBuild');
  // --- Build B on the server while the game runs -------------------------------
  const newBuild = 'b'.repeat(16);
  for (const name of ['index.html', 'sw.js']) {
    const file = path.join(served, name);
    writeFileSync(file, readFileSync(file, 'utf8').replaceAll(oldBuild, newBuild));
    for (const ext of ['.gz', '.br']) rmSync(file + ext, {force: true});
  }
  const mark = console_.length;
  await evaluate('navigator.serviceWorker.getRegistration().then(r => r.update())');
  await waitFor('build B to install and wait', 60000, async () =>
    (await evaluate('navigator.serviceWorker.getRegistration().then(r => !!r.waiting && r.waiting.state === "installed")')) || undefined);
  const keys = await evaluate('caches.keys()');
  if (!keys.includes('multidrop-' + oldBuild) || !keys.includes('multidrop-' + newBuild)) fail('the caches: ' + keys.join(', '));
  await sleep(1500);
  if (consoleLine(mark, l => l.includes('multidrop starting')) !== undefined) fail('the running game was reloaded');
  if (await evaluate('Module.mdBuild') !== oldBuild) fail('the running page changed its build');
  const stats = console_.slice(mark).filter(l => l.startsWith('{"t":'));
  if (stats.length < 1) fail('the game stopped while build B installed');
  step(`build ${newBuild.slice(0, 6)}... installed and waiting; the game goes on under ${oldBuild.slice(0, 6)}...`);
  // --- The next launch: build B before the game starts -----------------------
  // The app closed (its tab) and started again: no page of build A is left,
  // so build B takes over before the page loads.
  await b.newTab();
  const next = console_.length;
  await b.navigate('?seed=2&stats=1');
  await waitFor('the game under build B', 60000, () => consoleLine(next, l => l.includes('multidrop starting: seed 2')));
  const starts = console_.slice(next).filter(l => l.includes('multidrop starting')).length;
  if (starts !== 1) fail(`the game started ${starts} times over the update (once, under the new build)`);
  if (await evaluate('Module.mdBuild') !== newBuild) {
    fail('the next launch is not under build B');
  }
  const after = await evaluate('caches.keys()');
  if (after.join() !== 'multidrop-' + newBuild) fail('the old build\'s cache is still there: ' + after.join(', '));
  step('the next launch took build B before its game started; the old cache is gone');
} else if (mode === 'transfer') {
  // --- A first load's bytes --------------------------------------------------
  await b.network({});
  await load('?seed=1&stats=1', 1);
  const files = [...b.responses.values()];
  const wasm = files.find(r => r.url.endsWith('.wasm'));
  if (!wasm) fail('no .wasm was fetched');
  const enc = wasm.headers['content-encoding'] || wasm.headers['Content-Encoding'];
  if (enc !== 'br' && enc !== 'gzip') fail(`the program came without compression (Content-Encoding ${enc})`);
  step(`first load: ${b.transferred()} bytes on the wire (${files.length} responses; the program as ${enc}, ` +
       `${wasm.encoded} bytes)`);
  console.log(JSON.stringify({first_load_bytes: b.transferred(), files: files.map(r => [new URL(r.url).pathname, r.encoded])}));
  // --- What the server sends for each Accept-Encoding ----------------------
  const page = readFileSync(path.join(buildDir, 'index.html'), 'utf8');
  const wasmPath = '/' + page.match(/"url": "(app\/index\.[0-9a-f]{12}\.wasm)"/)[1];
  const plain = readFileSync(path.join(buildDir, wasmPath));
  const cases = [
    {ae: 'gzip', encoding: 'gzip', file: wasmPath + '.gz'},
    {ae: 'gzip, deflate, br', encoding: 'br', file: wasmPath + '.br'},
    {ae: 'br;q=0, gzip;q=0.5', encoding: 'gzip', file: wasmPath + '.gz'},
    {ae: 'identity', encoding: undefined, file: wasmPath},
    {ae: undefined, encoding: undefined, file: wasmPath},
  ];
  for (const c of cases) {
    const r = await rawGet(wasmPath, c.ae ? {'Accept-Encoding': c.ae} : {});
    const what = `GET ${wasmPath} with Accept-Encoding ${c.ae}`;
    if (r.status !== 200) fail(`${what}: HTTP ${r.status}`);
    if (r.headers['content-encoding'] !== c.encoding) fail(`${what}: Content-Encoding ${r.headers['content-encoding']}`);
    if (!r.body.equals(readFileSync(path.join(buildDir, c.file)))) fail(`${what}: the body is not ${c.file}`);
    if (r.headers['content-type'] !== 'application/wasm') fail(`${what}: Content-Type ${r.headers['content-type']}`);
    if (Number(r.headers['content-length']) !== r.body.length) fail(`${what}: Content-Length ${r.headers['content-length']}`);
    if (!/\bAccept-Encoding\b/i.test(r.headers.vary || '')) fail(`${what}: no Vary: Accept-Encoding`);
    if (!/max-age=31536000/.test(r.headers['cache-control']) || !/immutable/.test(r.headers['cache-control'])) {
      fail(`${what}: Cache-Control ${r.headers['cache-control']} (a hashed file keeps for a year)`);
    }
  }
  const gz = await rawGet(wasmPath, {'Accept-Encoding': 'gzip'});
  if (!gunzipSync(gz.body).equals(plain)) fail('the gzip copy does not unpack to the program');
  step('the server sends the gzip copy to gzip, brotli where taken, the plain file otherwise, with Vary and a year\'s immutable cache');
  for (const p of ['/', '/sw.js']) {
    const r = await rawGet(p, {'Accept-Encoding': 'gzip'});
    if (r.status !== 200 || r.headers['cache-control'] !== 'no-cache') fail(`GET ${p}: HTTP ${r.status}, Cache-Control ${r.headers['cache-control']}`);
    if (!r.headers.etag) fail(`GET ${p}: no ETag`);
    const again = await rawGet(p, {'Accept-Encoding': 'gzip', 'If-None-Match': r.headers.etag});
    if (again.status !== 304 || again.body.length) fail(`GET ${p} again with its ETag: HTTP ${again.status}`);
  }
  step('the page and the service worker: no-cache, 304 when unchanged');
  // --- Installable: the manifest and its icons ---------------------------------
  const manifest = await evaluate(`fetch(document.querySelector('link[rel=manifest]').href).then(r => r.json())`);
  for (const [k, v] of [['name', 'multidrop'], ['display', 'standalone'], ['orientation', 'portrait']]) {
    if (manifest[k] !== v) fail(`the manifest's ${k} is ${manifest[k]}, not ${v}`);
  }
  if (!manifest.short_name || !/^#[0-9a-f]{6}$/i.test(manifest.theme_color || '')) fail('the manifest has no short name or theme colour');
  const sizes = [];
  for (const icon of manifest.icons) {
    const img = decodePng(readFileSync(path.join(buildDir, icon.src)));
    if (`${img.width}x${img.height}` !== icon.sizes) fail(`${icon.src} is ${img.width} x ${img.height}, not ${icon.sizes}`);
    if (distinctColours(img) < 20) fail(`${icon.src} is blank`);
    sizes.push(`${icon.sizes}${icon.purpose === 'maskable' ? ' maskable' : ''}`);
  }
  for (const want of ['192x192', '512x512', '512x512 maskable']) {
    if (!sizes.includes(want)) fail(`no ${want} icon: ${sizes.join(', ')}`);
  }
  const errors = await b.page('Page.getAppManifest', {});
  if (errors.errors && errors.errors.length) fail('the browser finds the manifest wrong: ' + JSON.stringify(errors.errors));
  step(`the manifest: ${manifest.name}, ${manifest.display}, ${manifest.orientation}, icons ${sizes.join(', ')}`);
} else if (mode === 'lost') {
  // --- The context lost in the middle of stage 1, then given back ----------
  const {gameAt} = await load('?bot=1&seed=1&stages=1&stats=1', 1);
  await sleep(3000);
  const sound = () => evaluate('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"');
  if (await sound() !== 'running') fail(`the sound is ${await sound()} before the context is lost`);
  // The extension is kept: a lost context gives out no extensions.
  const ctx = 'window.testLoseContext';
  await evaluate(`(${ctx} = Module.canvas.getContext("webgl2").getExtension("WEBGL_lose_context")).loseContext()`);
  const lostAt = await waitFor('the game to see the context go', 10000,
                               () => consoleLine(gameAt, l => l.includes('WebGL context was lost')));
  await sleep(1000);
  if (await sound() === 'running') fail('the sound plays on while the context is lost');
  if (consoleLine(lostAt, l => l.startsWith('{"stage":')) !== undefined) fail('the stage went on without a context');
  await evaluate(`${ctx}.restoreContext()`);
  await waitFor('the graphics to be rebuilt', 10000, () => consoleLine(lostAt, l => l.includes('WebGL context is back')));
  await sleep(1000);
  await screenshotNotBlank('after-restore.png');
  if (await sound() !== 'running') fail(`the sound is ${await sound()} after the context is back`);
  step('the context lost (the game and its sound paused) and restored, the GL objects rebuilt');
  await stageOneCleared(gameAt);
} else if (mode === 'loadbar') {
  // --- A first load over a phone's link --------------------------------------
  await b.network({mbit: 4});
  const t0 = Date.now();
  await b.navigate('?seed=1');
  await waitFor('the page', 60000, async () => {
    try {
      return (await evaluate('typeof mdLoad === "function" && location.search === "?seed=1"')) || undefined;
    } catch {
      return undefined;  // not there yet
    }
  });
  // The bar: a strip across the middle of its pill (the loading screen's
  // 1080 x 1920 layout, fitted to the page).
  const u = Math.min(screen.width / 1080, screen.height / 1920);
  const oy = (screen.height - 1920 * u) / 2, ox = (screen.width - 1080 * u) / 2;
  const barY = Math.round(oy + 1418 * u), barX0 = Math.round(ox + 200 * u), barX1 = Math.round(ox + 880 * u);
  const bars = [];
  while (consoleLine(0, l => l.includes('first frame')) === undefined) {
    if (Date.now() - t0 > 120000) fail('no first frame within 120 s at 4 Mbit/s');
    const img = decodePng(await screenshot(bars.length === 2 ? 'loading.png' : undefined));
    // Pixels of the bar's blue fill along its middle.
    let filled = 0;
    for (let x = barX0; x < barX1; ++x) {
      const [r, g, bl] = img.at(x, barY);
      filled += r < 90 && g > 170 && bl > 230;
    }
    if (consoleLine(0, l => l.includes('first frame')) === undefined) bars.push(filled);
    await sleep(250);
  }
  const firstFrame = (Date.now() - t0) / 1000;
  const moved = new Set(bars).size;
  if (moved < 2) fail(`the loading bar did not move before the first frame: ${JSON.stringify(bars)}`);
  step(`the bar moved through ${moved} states (${bars.join(' ')} px filled) before the first frame`);
  console.log(JSON.stringify({mbit: 4, first_frame_s: +firstFrame.toFixed(2), first_load_bytes: b.transferred()}));
  step(`4 Mbit/s: first frame after ${firstFrame.toFixed(1)} s, ${b.transferred()} bytes on the wire`);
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
