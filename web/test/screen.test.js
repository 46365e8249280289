// Tests of the page's frame drawing: the host's palette indices put on the canvas in the
// colours of the chosen monitor. How memory becomes indices is the native render's, tested
// with it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { drawFrame, monitors, width, height } from "../screen.js";

// A frame of three colours whose indices mark a few pixels; each monitor's palette differs.
function frameWithPixels(marked) {
  const paletteSize = 3;
  const palettes = new Uint8Array(monitors.length * paletteSize * 3);
  monitors.forEach((_, m) => {
    for (let index = 0; index < paletteSize; ++index) {
      palettes.set([10 * m, index, 100 + index], (m * paletteSize + index) * 3);
    }
  });
  const pixels = new Uint8Array(width * height);
  for (const { x, y, index } of marked) {
    pixels[y * width + x] = index;
  }
  return { pixels, palettes, paletteSize };
}

function pixel(rgba, x, y) {
  const at = (y * width + x) * 4;
  return Array.from(rgba.slice(at, at + 4));
}

test("each pixel in its index's colour on the chosen monitor, the corners included", () => {
  const marked = [
    { x: 0, y: 0, index: 1 },
    { x: 639, y: 0, index: 2 },
    { x: 0, y: 199, index: 2 },
    { x: 639, y: 199, index: 1 },
    { x: 9, y: 1, index: 2 },
  ];
  const frame = frameWithPixels(marked);
  monitors.forEach((monitor, m) => {
    const rgba = new Uint8ClampedArray(width * height * 4).fill(7);
    drawFrame(frame, monitor, rgba);
    for (const { x, y, index } of marked) {
      assert.deepEqual(pixel(rgba, x, y), [10 * m, index, 100 + index, 255], `${monitor} (${x}, ${y})`);
    }
    assert.deepEqual(pixel(rgba, 8, 1), [10 * m, 0, 100, 255], `${monitor}: index 0 elsewhere`);
    for (let at = 3; at < rgba.length; at += 4) {
      assert.equal(rgba[at], 255, "every pixel is opaque");
    }
  });
});
