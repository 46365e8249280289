// Putting a frame on the canvas: the palette indices the show's host rendered, at whatever
// size the host rendered them, in the colours of the chosen monitor.

// The screen before the first frame comes: the colour adapter's graphics mode.
export const width = 640;
export const height = 200;
export const monitors = ["colour", "white", "green", "amber"];

// Fills `rgba` (frame.width * frame.height * 4 bytes) with `frame` as `monitor` shows it.
// The frame carries its pixels as palette indices, row by row, and, for each monitor in the
// order above, the indices' colours as RGB.
export function drawFrame(frame, monitor, rgba) {
  const palette = monitors.indexOf(monitor) * frame.paletteSize * 3;
  const { pixels, palettes } = frame;
  const count = frame.width * frame.height;
  for (let pixel = 0, at = 0; pixel < count; ++pixel, at += 4) {
    const colour = palette + pixels[pixel] * 3;
    rgba[at] = palettes[colour];
    rgba[at + 1] = palettes[colour + 1];
    rgba[at + 2] = palettes[colour + 2];
    rgba[at + 3] = 255;
  }
}

// The pixel buffer kept for each canvas, so that a frame of the same size as the one before
// reuses it.
const buffers = new WeakMap();

// Puts `frame` on `canvas` at one canvas pixel a frame pixel, first sizing the canvas to the
// frame when the frame's size differs.
export function putFrame(canvas, frame, monitor) {
  if (canvas.width !== frame.width || canvas.height !== frame.height) {
    canvas.width = frame.width;
    canvas.height = frame.height;
  }
  const context = canvas.getContext("2d");
  let buffer = buffers.get(canvas);
  if (!buffer || buffer.width !== frame.width || buffer.height !== frame.height) {
    buffer = context.createImageData(frame.width, frame.height);
    buffers.set(canvas, buffer);
  }
  drawFrame(frame, monitor, buffer.data);
  context.putImageData(buffer, 0, 0);
}
