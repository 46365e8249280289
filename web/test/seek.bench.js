// Measures a seek on the page in Chromium: the playhead moved to a moment anywhere in the
// show and that moment's frame put on the canvas, read back so the drawing is done. Not a
// test; run after web/build.sh: node web/test/seek.bench.js [SEEKS [DIRECTORY]], DIRECTORY
// the built page's (build/web), or another build of it to compare.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./chromium.js";
import { serve } from "./server.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const seeks = Number(process.argv[2] || 500);
const server = await serve(path.resolve(process.argv[3] || path.join(root, "build/web")));
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(`${server.url}#t=0`);
  await page.waitForFunction(() => window.mode6 && window.mode6.state().done, null, { timeout: 60000 });
  const times = await page.evaluate((seeks) => {
    const end = window.mode6.frames().at(-1).seconds;
    const canvas = document.getElementById("display");
    const context = canvas.getContext("2d");
    const times = [];
    let seed = 12345;
    for (let i = 0; i < seeks; ++i) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      const seconds = (seed / 2 ** 32) * end;
      const start = performance.now();
      window.mode6.seek(seconds);
      context.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1); // waits for the drawing
      times.push(performance.now() - start);
    }
    return { times, canvas: `${canvas.width}x${canvas.height}` };
  }, seeks);
  const sorted = times.times.slice().sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(2);
  console.log(
    `${seeks} seeks to random moments, canvas ${times.canvas}: median ${at(0.5)} ms, ` +
      `95th percentile ${at(0.95)} ms, slowest ${sorted.at(-1).toFixed(2)} ms`,
  );
} finally {
  await browser.close();
  await server.close();
}
