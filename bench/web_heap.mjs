// The browser build's WebAssembly memory while a page runs, for sizing its
// initial heap (docs/performance.md):
//
//   node --experimental-websocket bench/web_heap.mjs SITE_DIR QUERY [SECONDS]
//
// Loads the page at ?QUERY (e.g. 'scene=stress&balls=2000' or
// 'bot=1&seed=1&level=6&stages=1') in a fresh profile and samples the size
// of its memory every half second for SECONDS (default 30) after the first
// frame. The memory only grows, so with a small initial heap the last size
// is what the run needed (plus the growth step's slack). Prints the initial
// and the largest size in bytes.
import path from 'node:path';

import {fail, openBrowser, sleep, waitFor} from '../tests/web/browser.mjs';

const [dir, query, secondsText] = process.argv.slice(2);
if (!dir || !query) fail('usage: web_heap.mjs SITE_DIR QUERY [SECONDS]');
const seconds = Number(secondsText || 30);
if (!(seconds > 0)) fail(`SECONDS '${secondsText}' is not a positive number`);
const repoRoot = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const b = await openBrowser({buildDir: path.resolve(dir), repoRoot});
await b.navigate('?' + query);
await waitFor('the first frame', 180000, () => b.consoleLine(0, l => l.includes('OpenGL ')));
const size = () => b.evaluate('Module.HEAP8 ? Module.HEAP8.length : 0');
const first = await size();
let most = first;
for (let t = 0; t < seconds * 2; ++t) {
  await sleep(500);
  most = Math.max(most, await size());
}
console.log(JSON.stringify({query, seconds, first_frame_heap_bytes: first, most_heap_bytes: most,
                            problems: b.problems.length}));
b.close();
process.exit(0);
