// Frame times of the browser build in headless Chromium (software WebGL 2),
// for docs/performance.md:
//
//   node --experimental-websocket bench/web_frames.mjs BUILD_DIR QUERY [SECONDS]
//   e.g. QUERY "scene=stress&balls=2000", or "bot=1&seed=1&level=18" (a played stage)
//
// Loads ?QUERY&stats=1, drops the first 3 seconds, then prints the medians of
// the per-second stats lines over SECONDS (default 15): frames per second of
// the page (the browser's frame callback), and the program's own frame time
// (engine frame and draw submission, without the GPU process's rasterising).
import path from 'node:path';

import {fail, openBrowser, sleep, step} from '../tests/web/browser.mjs';

const [dir, query, secondsText] = process.argv.slice(2);
if (!dir || !query) fail('usage: web_frames.mjs BUILD_DIR QUERY [SECONDS]');
const seconds = Number(secondsText || 15);
const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const b = await openBrowser({buildDir: path.resolve(dir), repoRoot});
await b.navigate(`?${query}&stats=1`);
step(`measuring ?${query} for ${seconds} s`);
await sleep((seconds + 3) * 1000 + 3000);
const stats = b.consoleLines.filter(l => l.startsWith('{"t":')).map(l => JSON.parse(l)).filter(s => s.t > 3);
if (stats.length < seconds / 2) fail(`only ${stats.length} stats lines arrived`);
const median = xs => {
  const s = [...xs].sort((a, c) => a - c);
  return s[Math.floor(s.length / 2)];
};
const fps = median(stats.map(s => s.fps));
const result = {
  query, seconds: stats.length, scene: stats[0].scene, active_balls: median(stats.map(s => s.active_balls)),
  fps, frame_interval_ms: +(1000 / fps).toFixed(2), frame_ms: median(stats.map(s => s.frame_ms)),
  physics_ms: median(stats.map(s => s.physics_ms)), draw_calls: median(stats.map(s => s.draw_calls)),
  // The second with the most balls (a played stage's peak).
  peak: stats.reduce((a, s) => (s.active_balls > a.active_balls ? s : a)),
};
console.log(JSON.stringify(result));
b.close();
process.exit(0);
