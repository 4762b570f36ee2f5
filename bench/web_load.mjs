// A first load of the browser build in headless Chromium over a link held
// to a phone's speed, for docs/performance.md:
//
//   node --experimental-websocket bench/web_load.mjs SITE_DIR [MBIT]
//
// Loads the page in a fresh browser profile (nothing cached) with the link
// held to MBIT megabits a second (default 4), and prints the bytes on the
// wire until the game's first frame and the time from the start of the load
// to that frame (the renderer's start line in the console, which comes just
// before the frame loop runs).
import path from 'node:path';

import {fail, openBrowser, waitFor} from '../tests/web/browser.mjs';

const [dir, mbitText] = process.argv.slice(2);
if (!dir) fail('usage: web_load.mjs SITE_DIR [MBIT]');
const mbit = Number(mbitText || 4);
if (!(mbit > 0)) fail(`MBIT '${mbitText}' is not a positive number`);
const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const b = await openBrowser({buildDir: path.resolve(dir), repoRoot});
await b.network({mbit});
const t0 = Date.now();
await b.navigate('?seed=1');
await waitFor('the first frame', 180000, () => b.consoleLine(0, l => l.includes('OpenGL ')));
const firstFrameS = (Date.now() - t0) / 1000;
const files = [...b.responses.values()].map(r => ({
  file: new URL(r.url).pathname, bytes: r.encoded, encoding: r.headers['content-encoding'] || r.headers['Content-Encoding'] || '',
}));
console.log(JSON.stringify({mbit, transferred_bytes: b.transferred(), first_frame_s: +firstFrameS.toFixed(2), files}));
b.close();
process.exit(0);
