// What the page's browser tests share: where the page, the native program and the bundled
// pictures are, Chromium started as the tests start it, and the native program's recording
// of a show to hold the page's frames against.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./chromium.js";
import { serve } from "./server.js";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const pageDirectory = path.join(root, "build/web");
export const pageFile = path.join(pageDirectory, "index.html");
// The bundled pictures, where web/build.sh takes them from.
export const artDirectory = fs.existsSync(path.join(root, "art/k1.cpr")) ? path.join(root, "art") : path.join(root, "build/art");
export const native = process.env.MODE6 || path.join(root, "build/mode6");
export const cprtool = process.env.CPRTOOL || path.join(root, "build/cprtool");
export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "mode6-web-test-"));

// The page served on the loopback address and Chromium, headless, to open it in:
// { server, browser }.
export async function startBrowser() {
  assert.ok(fs.existsSync(pageFile), "build the page first: web/build.sh");
  assert.ok(fs.existsSync(native), `${native} is missing: build the native program first (or set MODE6)`);
  const server = await serve(pageDirectory);
  const browser = await launchChromium();
  return { server, browser };
}

// FNV-1a, 32 bits, as the page's window.mode6.frames() gives it.
export function digest(bytes) {
  let hash = 0x811c9dc5;
  for (const byte of bytes) {
    hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

// The native program's recording of the show with `pictures` (name -> bytes) as its
// directory, or with `directory` as it is, or with neither (as with --link in `args`): its
// frames and what it printed.
export function recordNative({ pictures, directory, args = [] }) {
  const run = fs.mkdtempSync(path.join(scratch, "native-"));
  if (!directory && pictures) {
    directory = path.join(run, "pictures");
    fs.mkdirSync(directory);
    for (const [name, bytes] of Object.entries(pictures)) {
      fs.writeFileSync(path.join(directory, name), bytes);
    }
  }
  const out = path.join(run, "frames");
  const result = spawnSync(
    native,
    [...(directory ? ["-C", directory] : []), "--display", "none", "--record", out, "--raw", ...args],
    { encoding: "utf8" },
  );
  assert.equal(result.status, 0, `${native} failed: ${result.stderr}`);
  const lines = fs.readFileSync(path.join(out, "index.tsv"), "utf8").trim().split("\n").slice(1);
  const frames = lines.map((line) => {
    const [number, seconds, mode] = line.split("\t");
    const memory = fs.readFileSync(path.join(out, `${number.padStart(6, "0")}.bin`));
    return {
      file: Number(number),
      refresh: Math.round((Number(seconds) * 4772727) / 79648), // the CGA's refresh period
      seconds: Number(seconds),
      mode: Number(mode),
      memory,
      digest: digest(memory),
    };
  });
  return { frames, stdout: result.stdout, stderr: result.stderr };
}

export function assertSameFrames(pageFrames, nativeFrames) {
  for (let i = 0; i < Math.min(pageFrames.length, nativeFrames.length); ++i) {
    const [ours, theirs] = [pageFrames[i], nativeFrames[i]];
    const where = `frame ${i} (native at ${theirs.seconds} s, page at ${ours.seconds} s)`;
    assert.ok(Math.abs(ours.seconds - theirs.seconds) <= 6e-7, `${where}: another time`);
    assert.equal(ours.mode, theirs.mode, `${where}: another mode`);
    assert.equal(ours.digest, theirs.digest, `${where}: other display memory`);
  }
  assert.equal(pageFrames.length, nativeFrames.length, "another number of frames");
}
