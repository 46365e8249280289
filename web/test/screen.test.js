// Tests of the page's frame drawing: where each bit of display memory lands, and in which
// colour for each monitor.
import { test } from "node:test";
import assert from "node:assert/strict";
import { drawFrame, monitorColour, width, height } from "../screen.js";

function blankFrame(mode, colourSelect) {
  return { mode, colourSelect, modeControl: 0, memory: new Uint8Array(16384) };
}

function pixel(rgba, x, y) {
  const at = (y * width + x) * 4;
  return Array.from(rgba.slice(at, at + 4));
}

function litPixels(rgba) {
  const lit = [];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (rgba[(y * width + x) * 4] | rgba[(y * width + x) * 4 + 1] | rgba[(y * width + x) * 4 + 2]) {
        lit.push([x, y]);
      }
    }
  }
  return lit;
}

test("mode 6: each bit at its row of the interlaced banks, the most significant bit leftmost", () => {
  const frame = blankFrame(6, 0x3f); // foreground colour 15, white
  // (x, y) -> byte offset and bit, an odd and an even row in each half of the screen.
  const cases = [
    { x: 0, y: 0, offset: 0, bit: 0x80 },
    { x: 9, y: 1, offset: 0x2000 + 1, bit: 0x40 },
    { x: 639, y: 198, offset: 99 * 80 + 79, bit: 0x01 },
    { x: 100, y: 199, offset: 0x2000 + 99 * 80 + 12, bit: 0x08 },
  ];
  for (const { offset, bit } of cases) {
    frame.memory[offset] |= bit;
  }
  const rgba = new Uint8ClampedArray(width * height * 4);
  drawFrame(frame, "colour", rgba);
  assert.deepEqual(
    litPixels(rgba),
    cases.map(({ x, y }) => [x, y]).sort((a, b) => a[1] - b[1] || a[0] - b[0]),
  );
  assert.deepEqual(pixel(rgba, 9, 1), [255, 255, 255, 255]);
  assert.deepEqual(pixel(rgba, 8, 1), [0, 0, 0, 255]);
});

test("the foreground is the colour-select register's low four bits, shaded on the other monitors", () => {
  const cases = [
    { select: 0x3f, monitor: "colour", colour: [255, 255, 255] },
    { select: 0x31, monitor: "colour", colour: [0, 0, 170] },
    { select: 0x0e, monitor: "colour", colour: [255, 255, 85] },
    { select: 0x3f, monitor: "green", colour: [0x33, 0xff, 0x66] },
    { select: 0x3f, monitor: "amber", colour: [0xff, 0xb0, 0x00] },
    { select: 0x3f, monitor: "white", colour: [0xf0, 0xf4, 0xff] },
    // Colour 1 (0, 0, 170) has a luminance of 0.114 * 170 / 255 = 0.076.
    { select: 0x01, monitor: "green", colour: [4, 19, 8] },
  ];
  for (const { select, monitor, colour } of cases) {
    assert.deepEqual(monitorColour(select, monitor), colour, `${select} on ${monitor}`);
    const frame = blankFrame(6, select);
    frame.memory[0] = 0x80;
    const rgba = new Uint8ClampedArray(width * height * 4);
    drawFrame(frame, monitor, rgba);
    assert.deepEqual(pixel(rgba, 0, 0), [...colour, 255], `${select} on ${monitor}`);
    assert.deepEqual(pixel(rgba, 1, 0), [0, 0, 0, 255]);
  }
});

test("text mode: each cell in its attribute's background colour", () => {
  const frame = blankFrame(3, 0x30);
  frame.memory[1] = 0x07; // cell (0, 0): grey on black
  frame.memory[(24 * 80 + 79) * 2 + 1] = 0x1f; // the last cell: white on blue
  const rgba = new Uint8ClampedArray(width * height * 4);
  drawFrame(frame, "colour", rgba);
  assert.deepEqual(pixel(rgba, 0, 0), [0, 0, 0, 255]);
  assert.deepEqual(pixel(rgba, 639, 199), [0, 0, 170, 255]);
  assert.deepEqual(pixel(rgba, 632, 192), [0, 0, 170, 255]);
  assert.deepEqual(pixel(rgba, 631, 199), [0, 0, 0, 255]);
  assert.equal(litPixels(rgba).length, 8 * 8);
});
