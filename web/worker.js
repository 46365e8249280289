// Runs the show once in this worker: the pictures go into the show's directory, the show runs
// on the virtual clock, every changed frame and printed message goes to the page as it
// comes, and the show's effects once it has run. The show starts from the program's own
// starting state in any instance (it resets its tables and its random generator itself); the
// page still starts a new worker for every run, because ending its worker is the only way to
// stop a show that is running.
/* global createMode6 */
importScripts("mode6.js");

const showDirectory = "/show";

self.onmessage = async (event) => {
  const { pictures, cpuHz } = event.data;
  try {
    const mode6 = await createMode6({
      onFrame: (frame) => self.postMessage({ type: "frame", frame }, [
          frame.memory.buffer,
          frame.pixels.buffer,
          frame.palettes.buffer,
        ]),
      onMessage: (message) => self.postMessage({ type: "message", message }),
      onEffect: (effect) => self.postMessage({ type: "effect", effect }),
      print: (text) => self.postMessage({ type: "message", message: { text: text + "\n", seconds: -1 } }),
      printErr: (text) => self.postMessage({ type: "warning", text }),
    });
    mode6.FS.mkdir(showDirectory);
    for (const [name, bytes] of Object.entries(pictures)) {
      if (bytes) {
        mode6.FS.writeFile(`${showDirectory}/${name}`, bytes);
      }
    }
    const status = mode6.ccall("mode6_run", "number", ["string", "number"], [showDirectory, cpuHz]);
    self.postMessage({ type: "done", status });
  } catch (error) {
    self.postMessage({ type: "failed", text: String(error && error.message ? error.message : error) });
  }
};
