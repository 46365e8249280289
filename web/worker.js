// The page's worker, for one task. "show": runs the show once: the pictures go into the
// show's directory, the show runs on the virtual clock, every changed frame and printed
// message goes to the page as it comes, and the show's effects and its last refresh once it
// has run. "gif": makes a GIF of the frames the page sends, with the native recorder's
// writer. The show starts from the program's own starting state in any instance (it resets
// its tables and its random generator itself); the page still starts a new worker for every
// run, because ending its worker is the only way to stop a show that is running.
/* global createMode6 */
importScripts("mode6.js");

const showDirectory = "/show";

async function runShow(mode6, { pictures, cpuHz }) {
  mode6.FS.mkdir(showDirectory);
  for (const [name, bytes] of Object.entries(pictures)) {
    if (bytes) {
      mode6.FS.writeFile(`${showDirectory}/${name}`, bytes);
    }
  }
  const status = mode6.ccall("mode6_run", "number", ["string", "number"], [showDirectory, cpuHz]);
  self.postMessage({ type: "done", status });
}

// `frames`: each refresh's palette indices with their size, its colours on the chosen
// monitor, its mode, its time from the start of the GIF and whether it changed.
function makeGif(mode6, { frames, square, loop }) {
  let gif = null;
  mode6.onGif = (bytes) => (gif = bytes);
  mode6._mode6_gif_begin(square ? 1 : 0, loop ? 1 : 0);
  const largest = Math.max(1, ...frames.map((frame) => frame.pixels.length + frame.palette.length));
  const buffer = mode6._malloc(largest);
  try {
    for (const frame of frames) {
      // The heap may have grown, and with it moved, since the last frame.
      mode6.HEAPU8.set(frame.pixels, buffer);
      mode6.HEAPU8.set(frame.palette, buffer + frame.pixels.length);
      mode6._mode6_gif_frame(
        buffer, frame.width, frame.height, buffer + frame.pixels.length, frame.palette.length / 3,
        frame.mode, frame.seconds, frame.changed ? 1 : 0,
      );
    }
  } finally {
    mode6._free(buffer);
  }
  const failure = mode6.ccall("mode6_gif_finish", "string", [], []);
  if (failure || !gif) {
    self.postMessage({ type: "failed", text: failure || "the GIF came out empty" });
    return;
  }
  self.postMessage({ type: "gif", bytes: gif }, [gif.buffer]);
}

self.onmessage = async (event) => {
  const task = event.data;
  try {
    const mode6 = await createMode6({
      onFrame: (frame) => self.postMessage({ type: "frame", frame }, [
          frame.memory.buffer,
          frame.pixels.buffer,
          frame.palettes.buffer,
        ]),
      onMessage: (message) => self.postMessage({ type: "message", message }),
      onEffect: (effect) => self.postMessage({ type: "effect", effect }),
      onEnd: (end) => self.postMessage({ type: "end", end }),
      print: (text) => self.postMessage({ type: "message", message: { text: text + "\n", seconds: -1 } }),
      printErr: (text) => self.postMessage({ type: "warning", text }),
    });
    if (task.task === "gif") {
      makeGif(mode6, task);
    } else {
      await runShow(mode6, task);
    }
  } catch (error) {
    self.postMessage({ type: "failed", text: String(error && error.message ? error.message : error) });
  }
};
