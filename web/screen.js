// Putting a frame on the canvas: the 640x200 palette indices the show's host rendered, in
// the colours of the chosen monitor.

export const width = 640;
export const height = 200;
export const monitors = ["colour", "white", "green", "amber"];

// Fills `rgba` (640 * 200 * 4 bytes) with `frame` as `monitor` shows it. The frame carries
// its pixels as palette indices and, for each monitor in the order above, the indices'
// colours as RGB.
export function drawFrame(frame, monitor, rgba) {
  const palette = monitors.indexOf(monitor) * frame.paletteSize * 3;
  const { pixels, palettes } = frame;
  for (let pixel = 0, at = 0; pixel < width * height; ++pixel, at += 4) {
    const colour = palette + pixels[pixel] * 3;
    rgba[at] = palettes[colour];
    rgba[at + 1] = palettes[colour + 1];
    rgba[at + 2] = palettes[colour + 2];
    rgba[at + 3] = 255;
  }
}
