// The page: runs the show in a worker, presents its frames on the canvas at their virtual
// times, and lets the user change the monitor, the PC and the pictures.
import { width, height, putFrame, monitors } from "./screen.js";

const pictureNames = ["k1.cpr", "k5.cpr"];
// Far beyond anything the show reads (it takes a file's length as 16 bits); only a guard
// against a file chosen by mistake filling the page's memory.
const largestPicture = 16 * 1024 * 1024;

const canvas = document.getElementById("display");
const screenBox = document.getElementById("screen");
const playButton = document.getElementById("play");
const fullscreenButton = document.getElementById("fullscreen");
const monitorSelect = document.getElementById("monitor");
const speedSelect = document.getElementById("speed");
const statusLine = document.getElementById("status");
const messagesBox = document.getElementById("messages");

const display = canvas.getContext("2d", { alpha: false });
// The frame at one canvas pixel a PC pixel, and the same scaled up by whole numbers without
// smoothing; the display canvas then takes a smooth scale of that, so pixels stay sharp
// without the uneven widths of a fractional nearest-neighbour scale.
const source = document.createElement("canvas");
source.width = width;
source.height = height;
const scaled = document.createElement("canvas");
const scaledContext = scaled.getContext("2d", { alpha: false });

// One run of the show: the frames in which the display changed and the messages it printed,
// each with its virtual time, as the worker sends them.
function newRun() {
  return { worker: null, frames: [], messages: [], done: false, status: null, failure: null };
}

const player = {
  run: newRun(),
  seconds: 0, // the virtual time being shown
  playing: false,
  started: false,
  lastNow: null,
  shown: -1, // index of the frame on the canvas
  nextMessage: 0,
  dirty: true,
  monitor: "colour",
  pictures: Object.fromEntries(pictureNames.map((name) => [name, { label: "none", bytes: null }])),
  bundled: {},
};

function restartWorker() {
  if (player.run.worker) {
    player.run.worker.terminate();
  }
  const run = newRun();
  player.run = run;
  const worker = new Worker("worker.js");
  run.worker = worker;
  worker.onmessage = (event) => {
    if (player.run !== run) {
      return;
    }
    const data = event.data;
    if (data.type === "frame") {
      run.frames.push(data.frame);
    } else if (data.type === "message") {
      run.messages.push(data.message);
    } else if (data.type === "warning") {
      addLine(data.text, "warning");
    } else if (data.type === "done") {
      run.done = true;
      run.status = data.status;
      worker.terminate();
    } else if (data.type === "failed") {
      fail(data.text);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    if (player.run === run) {
      fail(event.message || "the worker stopped");
    }
  };
  const pictures = {};
  for (const name of pictureNames) {
    const bytes = player.pictures[name].bytes;
    pictures[name] = bytes ? bytes.slice() : null;
  }
  worker.postMessage({ pictures, cpuHz: Number(speedSelect.value) });
}

function fail(text) {
  const run = player.run;
  run.failure = text;
  run.done = true;
  if (run.worker) {
    run.worker.terminate();
  }
  addLine(`The show could not run: ${text}`, "warning");
}

// Runs the show afresh with the current pictures and PC, and plays it from the start.
function runShow() {
  restartWorker();
  play();
}

// Plays the current run from its start.
function play() {
  player.seconds = 0;
  player.playing = true;
  player.started = true;
  player.lastNow = null;
  player.shown = -1;
  player.nextMessage = 0;
  player.dirty = true;
  messagesBox.textContent = "";
  for (const name of pictureNames) {
    if (!player.pictures[name].bytes) {
      addLine(`${name}: no picture given; the show goes on without it`, "warning");
    }
  }
  playButton.textContent = "Replay";
  playButton.disabled = false;
}

function addLine(text, kind) {
  const line = document.createElement("span");
  if (kind) {
    line.className = kind;
  }
  line.textContent = text.endsWith("\n") ? text : text + "\n";
  messagesBox.append(line);
}

// The newest time up to which the frames are known: a later frame may still be on its way
// until the run is done.
function knownUntil(run) {
  if (run.done) {
    return Infinity;
  }
  return run.frames.length > 0 ? run.frames[run.frames.length - 1].seconds : 0;
}

function endSeconds(run) {
  return run.frames.length > 0 ? run.frames[run.frames.length - 1].seconds : 0;
}

function fitCanvas() {
  const box = screenBox.getBoundingClientRect();
  let cssWidth = box.width;
  let cssHeight = (cssWidth * 3) / 4;
  if (cssHeight > box.height) {
    cssHeight = box.height;
    cssWidth = (cssHeight * 4) / 3;
  }
  const ratio = window.devicePixelRatio || 1;
  const pixelWidth = Math.max(1, Math.round(cssWidth * ratio));
  const pixelHeight = Math.max(1, Math.round(cssHeight * ratio));
  canvas.style.width = `${cssWidth}px`;
  canvas.style.height = `${cssHeight}px`;
  if (canvas.width !== pixelWidth || canvas.height !== pixelHeight) {
    canvas.width = pixelWidth;
    canvas.height = pixelHeight;
    player.dirty = true;
  }
}

function present(frame) {
  if (frame) {
    putFrame(source, frame, player.monitor);
  } else {
    const blank = source.getContext("2d");
    blank.fillStyle = "#000";
    blank.fillRect(0, 0, source.width, source.height);
  }
  const across = Math.max(1, Math.ceil(canvas.width / source.width));
  const down = Math.max(1, Math.ceil(canvas.height / source.height));
  if (scaled.width !== source.width * across || scaled.height !== source.height * down) {
    scaled.width = source.width * across;
    scaled.height = source.height * down;
  }
  scaledContext.imageSmoothingEnabled = false;
  scaledContext.drawImage(source, 0, 0, scaled.width, scaled.height);
  display.imageSmoothingEnabled = true;
  display.imageSmoothingQuality = "high";
  display.drawImage(scaled, 0, 0, canvas.width, canvas.height);
}

function showStatus() {
  const run = player.run;
  let text;
  if (run.failure) {
    text = "Stopped";
  } else if (!player.started) {
    text = "Ready";
  } else if (player.playing) {
    const length = run.done ? ` of ${endSeconds(run).toFixed(1)} s` : "";
    text = `Playing: ${player.seconds.toFixed(1)} s${length}`;
  } else {
    text = `Ended after ${endSeconds(run).toFixed(1)} s, exit status ${run.status}`;
  }
  if (statusLine.textContent !== text) {
    statusLine.textContent = text;
  }
}

function step(now) {
  const run = player.run;
  if (player.playing) {
    if (player.lastNow !== null) {
      // The clock waits for frames still on their way, so each is shown at its time.
      player.seconds = Math.min(player.seconds + (now - player.lastNow) / 1000, knownUntil(run));
    }
    player.lastNow = now;
    let index = player.shown;
    while (index + 1 < run.frames.length && run.frames[index + 1].seconds <= player.seconds) {
      ++index;
    }
    if (index !== player.shown) {
      player.shown = index;
      player.dirty = true;
    }
    const atEnd = run.done && player.seconds >= endSeconds(run);
    while (player.nextMessage < run.messages.length) {
      const message = run.messages[player.nextMessage];
      if (!(message.seconds <= player.seconds || (message.seconds < 0 && atEnd))) {
        break;
      }
      addLine(message.text);
      ++player.nextMessage;
    }
    if (atEnd && player.nextMessage === run.messages.length) {
      player.playing = false;
    }
  }
  fitCanvas();
  if (player.dirty) {
    present(run.frames[player.shown]);
    player.dirty = false;
  }
  showStatus();
  requestAnimationFrame(step);
}

async function loadBundled() {
  let names = [];
  try {
    const list = await fetch("art/pictures.json");
    if (list.ok) {
      names = await list.json();
    }
  } catch {
    names = [];
  }
  for (const name of pictureNames) {
    if (!names.includes(name)) {
      continue;
    }
    const response = await fetch(`art/${name}`);
    if (response.ok) {
      player.bundled[name] = new Uint8Array(await response.arrayBuffer());
    }
  }
  for (const name of pictureNames) {
    useBundled(name);
  }
}

function useBundled(name) {
  const bytes = player.bundled[name] || null;
  player.pictures[name] = { label: bytes ? "bundled" : "none", bytes };
  showSlot(name);
}

function slotOf(name) {
  return document.querySelector(`.slot[data-picture="${name}"]`);
}

function showSlot(name) {
  const picture = player.pictures[name];
  const slot = slotOf(name);
  slot.querySelector(".slot-file").textContent = picture.label;
  slot.querySelector(".slot-bundled").disabled = picture.label === "bundled" || !player.bundled[name];
}

async function usePicture(name, file) {
  if (file.size > largestPicture) {
    addLine(`${file.name}: ${file.size} bytes is too large for a picture`, "warning");
    return false;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const size = `${bytes.length} byte${bytes.length === 1 ? "" : "s"}`;
  player.pictures[name] = { label: `${file.name} (${size})`, bytes };
  showSlot(name);
  return true;
}

// Dropped or chosen files: a file named for a picture takes that picture's place; on a
// picture's box the first file takes that one.
async function takeFiles(files, target) {
  const given = Array.from(files);
  const assigned = new Map();
  if (target) {
    if (given.length > 0) {
      assigned.set(target, given[0]);
    }
  } else {
    const left = [];
    for (const file of given) {
      const named = pictureNames.find((name) => file.name.toLowerCase().includes(name.slice(0, 2)));
      if (named && !assigned.has(named)) {
        assigned.set(named, file);
      } else {
        left.push(file);
      }
    }
    for (const name of pictureNames) {
      if (!assigned.has(name) && left.length > 0 && given.length === 2) {
        assigned.set(name, left.shift());
      }
    }
    if (assigned.size === 0 && given.length > 0) {
      addLine("Drop a file on the k1.cpr or k5.cpr box, or name it k1.cpr or k5.cpr", "warning");
      return;
    }
  }
  let changed = false;
  for (const [name, file] of assigned) {
    changed = (await usePicture(name, file)) || changed;
  }
  if (changed) {
    runShow();
  }
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (screenBox.requestFullscreen) {
    screenBox.requestFullscreen().catch(() => {});
  }
}

function wireControls() {
  playButton.addEventListener("click", () => (player.run.frames.length > 0 ? play() : runShow()));
  fullscreenButton.addEventListener("click", toggleFullscreen);
  screenBox.addEventListener("dblclick", toggleFullscreen);
  monitorSelect.addEventListener("change", () => {
    player.monitor = monitors.includes(monitorSelect.value) ? monitorSelect.value : "colour";
    present(player.run.frames[player.shown]); // at once, not at the next animation frame
  });
  speedSelect.addEventListener("change", runShow);
  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
      return;
    }
    if (event.key === "f") {
      toggleFullscreen();
    } else if (event.key === "r" && !playButton.disabled) {
      playButton.click();
    }
  });

  for (const name of pictureNames) {
    const slot = slotOf(name);
    const input = slot.querySelector("input[type=file]");
    input.addEventListener("change", () => {
      takeFiles(input.files, name);
      input.value = "";
    });
    slot.querySelector(".slot-bundled").addEventListener("click", () => {
      useBundled(name);
      runShow();
    });
    dropTarget(slot, name);
  }
  dropTarget(document.body, null);
}

function dropTarget(element, name) {
  element.addEventListener("dragover", (event) => {
    event.preventDefault();
    event.stopPropagation();
    (name ? element : screenBox).classList.add("dragging");
  });
  element.addEventListener("dragleave", () => (name ? element : screenBox).classList.remove("dragging"));
  element.addEventListener("drop", (event) => {
    event.preventDefault();
    event.stopPropagation();
    (name ? element : screenBox).classList.remove("dragging");
    takeFiles(event.dataTransfer.files, name);
  });
}

// For whoever drives the page from outside (the browser test): what is on the screen.
window.mode6 = {
  state() {
    const run = player.run;
    return {
      playing: player.playing,
      started: player.started,
      seconds: player.seconds,
      frames: run.frames.length,
      done: run.done,
      status: run.status,
      failure: run.failure,
      monitor: player.monitor,
      pictures: Object.fromEntries(pictureNames.map((name) => [name, player.pictures[name].label])),
    };
  },
  // The frame on the canvas: its display memory (640x200 in the adapter's layout) and
  // registers.
  currentFrame() {
    const frame = player.run.frames[player.shown];
    return frame ? { index: player.shown, ...frame } : null;
  },
  // Every frame of the run so far: when it came, its mode, and a digest of its memory.
  frames() {
    return player.run.frames.map((frame) => ({
      seconds: frame.seconds,
      mode: frame.mode,
      colourSelect: frame.colourSelect,
      digest: digest(frame.memory),
    }));
  },
  messages() {
    return player.run.messages.map((message) => message.text).join("");
  },
};

// FNV-1a, 32 bits.
function digest(bytes) {
  let hash = 0x811c9dc5;
  for (const byte of bytes) {
    hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

wireControls();
requestAnimationFrame(step);
await loadBundled();
runShow();
