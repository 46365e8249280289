// Measures the CPU the page's renderer takes in headless Chromium: over the whole show
// playing, and paused; beside the same animation frames asked for by an empty page, doing
// nothing in them or changing a character, and an empty page alone, over the same times.
// Not a test; run after web/build.sh:
// node web/test/cpu.bench.js [ROUNDS [DIRECTORY]], DIRECTORY the built page's (build/web),
// or another build of it to compare. Linux: the threads are read from /proc.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./chromium.js";
import { serve } from "./server.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const rounds = Number(process.argv[2] || 3);
const server = await serve(path.resolve(process.argv[3] || path.join(root, "build/web")));
const browser = await launchChromium();
const system = await browser.newBrowserCDPSession();
const ticks = 100; // the kernel's clock ticks a second in /proc's times

// The CPU seconds of each thread of the pages' renderers and of the GPU process so far, by
// "process thread". The renderer of the browser's own tab strip is left out: it works for
// some seconds after each new tab, whatever the tab shows.
async function threadSeconds() {
  const { processInfo } = await system.send("SystemInfo.getProcessInfo");
  const seconds = {};
  for (const { id, type } of processInfo) {
    try {
      if (type !== "GPU" && (type !== "renderer" || fs.readFileSync(`/proc/${id}/cmdline`, "utf8").includes("--top-chrome-webui"))) {
        continue;
      }
      for (const task of fs.readdirSync(`/proc/${id}/task`)) {
        const stat = fs.readFileSync(`/proc/${id}/task/${task}/stat`, "utf8");
        const name = Number(task) === id ? "main" : stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const key = `${type} ${name.replace(/\d+$/, "")}`;
        seconds[key] = (seconds[key] || 0) + (Number(fields[11]) + Number(fields[12])) / ticks;
      }
    } catch {
      // a process or thread that ended meanwhile
    }
  }
  return seconds;
}

// The share of a core each renderer thread and the GPU process took while `during` ran.
async function measure(during) {
  const before = await threadSeconds();
  const start = performance.now();
  await during();
  const wall = (performance.now() - start) / 1000;
  const after = await threadSeconds();
  const threads = {};
  let share = 0;
  let gpu = 0;
  for (const [key, seconds] of Object.entries(after)) {
    const used = (seconds - (before[key] || 0)) / wall;
    if (key.startsWith("renderer ")) {
      share += used;
      threads[key.slice("renderer ".length)] = used;
    } else {
      gpu += used;
    }
  }
  return { share, wall, threads, gpu };
}

// Counts the animation frames the page's script asks for, and when each came.
function countFrames() {
  const ask = window.requestAnimationFrame.bind(window);
  window.framesAsked = [];
  window.requestAnimationFrame = (callback) =>
    ask((time) => {
      window.framesAsked.push(performance.now());
      callback(time);
    });
}

// Asks for an animation frame at each of `times` (milliseconds from now) that does nothing,
// or with `write`, that changes one character of a line of text: the least a frame can show.
function askFrames({ times, write }) {
  const start = performance.now();
  const text = document.body.appendChild(document.createElement("p")).appendChild(new Text("0"));
  let count = 0;
  const frame = write ? () => (text.data = String(++count % 10)) : () => {};
  for (const time of times) {
    setTimeout(() => requestAnimationFrame(frame), Math.max(0, time - (performance.now() - start) - 8));
  }
}

const percent = (share) => `${(100 * share).toFixed(2)}%`;
const results = { playing: [], "frames alone": [], "a character": [], paused: [], empty: [] };
const frameCounts = [];
try {
  for (let round = 0; round < rounds; ++round) {
    const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
    await page.addInitScript(countFrames);
    await page.goto(`${server.url}#t=0`);
    await page.waitForFunction(() => window.mode6 && window.mode6.state().done, null, { timeout: 60000 });
    const length = await page.evaluate(() => window.mode6.frames().at(-1).seconds);
    // The whole show, from the start to its end, once its run (the worker) is done.
    let started = 0;
    const playing = await measure(async () => {
      started = await page.evaluate(() => performance.now());
      await page.keyboard.press("Space");
      await page.waitForFunction(
        (length) => !window.mode6.state().playing && window.mode6.state().seconds >= length,
        length,
        { timeout: 120000, polling: 1000 },
      );
    });
    results.playing.push(playing);
    const times = await page.evaluate((started) => window.framesAsked.filter((time) => time >= started).map((time) => time - started), started);
    frameCounts.push(times.length);
    await page.evaluate(() => window.mode6.seek(8.5));
    results.paused.push(await measure(() => page.waitForTimeout(10000)));
    // The same animation frames on an empty page: doing nothing, and writing a character.
    for (const [what, write] of [["frames alone", false], ["a character", true]]) {
      await page.goto("about:blank");
      results[what].push(
        await measure(async () => {
          await page.evaluate(askFrames, { times, write });
          await page.waitForTimeout(playing.wall * 1000);
        }),
      );
    }
    results.empty.push(await measure(() => page.waitForTimeout(10000)));
    await page.close();
  }
  const median = (list, of) => list.map(of).sort((a, b) => a - b)[list.length >> 1];
  for (const [what, list] of Object.entries(results)) {
    const wall = list.map((result) => result.wall.toFixed(1)).join(", ");
    const names = [...new Set(list.flatMap((result) => Object.keys(result.threads)))];
    const threads = names
      .map((name) => [name, median(list, (result) => result.threads[name] || 0)])
      .filter(([, share]) => share >= 0.0005)
      .sort((a, b) => b[1] - a[1])
      .map(([name, share]) => `${name} ${percent(share)}`)
      .join(", ");
    console.log(
      `${what.padEnd(12)} median ${percent(median(list, (result) => result.share))} of a core over ${rounds} rounds ` +
        `(${list.map((result) => percent(result.share)).join(", ")}; ${wall} s)\n` +
        `${"".padEnd(12)} threads: ${threads || "none"}; the GPU process ${percent(median(list, (result) => result.gpu))}`,
    );
  }
  console.log(`animation frames while playing: ${frameCounts.join(", ")}`);
} finally {
  await browser.close();
  await server.close();
}
