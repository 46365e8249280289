// Chromium started headless as the page's tests and benchmarks start it: Debian's chromium
// from PATH, without the network services a fresh profile would start.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";

function onPath(names) {
  for (const directory of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(directory, name);
      if (fs.existsSync(candidate)) {
        return candidate;
      }
    }
  }
  return null;
}

export async function launchChromium() {
  const executablePath = onPath(["chromium", "chromium-browser"]);
  assert.ok(executablePath, "chromium is not on PATH (apt-get install chromium)");
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Root has no user namespace for the sandbox.
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");
  }
  return chromium.launch({ executablePath, args, headless: true });
}
