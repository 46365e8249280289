// Turning a frame of the emulated PC into 640x200 RGBA pixels as the chosen monitor shows
// them, the same colours the native program's recordings and window use.

export const width = 640;
export const height = 200;
export const monitors = ["colour", "white", "green", "amber"];

const oddBankOffset = 0x2000;
const rowBytes = 80;
const modeGraphics640 = 6;
const modeTextMda = 7;

// The CGA's sixteen RGBI colours on a colour monitor (colour 6 is brown).
const cgaColours = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
];

// Each single-colour monitor's phosphor at full brightness.
const phosphors = {
  white: [0xf0, 0xf4, 0xff],
  green: [0x33, 0xff, 0x66],
  amber: [0xff, 0xb0, 0x00],
};

// A single-colour monitor shows an RGBI colour as a brightness of its phosphor.
function shade(tint, colour) {
  const luminance = (0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2]) / 255.0;
  return tint.map((channel) => Math.round(channel * luminance));
}

export function monitorColour(rgbi, monitor) {
  const colour = cgaColours[rgbi & 0x0f];
  return monitor === "colour" ? colour : shade(phosphors[monitor], colour);
}

// The byte offset of screen row `row` in the adapter's interlaced memory.
export function rowOffset(row) {
  return (row >> 1) * rowBytes + (row & 1 ? oddBankOffset : 0);
}

// The monochrome adapter's monitor: black, normal and bright; "colour" shows the green of
// its usual monitor.
function mdaPalette(monitor) {
  const bright = monitor === "colour" ? phosphors.green : phosphors[monitor];
  const normal = shade(bright, cgaColours[7]);
  const palette = Array.from({ length: 16 }, (_, i) => (i >= 9 ? bright : normal));
  palette[0] = palette[8] = [0, 0, 0];
  return palette;
}

function put(rgba, pixel, colour) {
  const at = pixel * 4;
  rgba[at] = colour[0];
  rgba[at + 1] = colour[1];
  rgba[at + 2] = colour[2];
  rgba[at + 3] = 255;
}

// 640x200, a bit a pixel, the most significant bit leftmost: black and the foreground the
// colour-select register gives.
function drawGraphics(frame, monitor, rgba) {
  const colours = [[0, 0, 0], monitorColour(frame.colourSelect, monitor)];
  for (let row = 0; row < height; ++row) {
    const offset = rowOffset(row);
    for (let byte = 0; byte < rowBytes; ++byte) {
      const bits = frame.memory[offset + byte];
      for (let bit = 0; bit < 8; ++bit) {
        put(rgba, row * width + byte * 8 + bit, colours[(bits >> (7 - bit)) & 1]);
      }
    }
  }
}

// 320x200 in four colours (modes 4 and 5), each pixel two wide.
function drawFourColour(frame, monitor, rgba) {
  const intense = (frame.colourSelect & 0x10) !== 0;
  const cyanSet = (frame.colourSelect & 0x20) !== 0;
  const blackAndWhite = (frame.modeControl & 0x04) !== 0;
  const set = blackAndWhite ? [3, 4, 7] : cyanSet ? [3, 5, 7] : [2, 4, 6];
  const colours = [monitorColour(frame.colourSelect, monitor)].concat(
    set.map((c) => monitorColour(c | (intense ? 8 : 0), monitor)),
  );
  for (let row = 0; row < height; ++row) {
    const offset = rowOffset(row);
    for (let byte = 0; byte < rowBytes; ++byte) {
      const bits = frame.memory[offset + byte];
      for (let pixel = 0; pixel < 4; ++pixel) {
        const colour = colours[(bits >> (6 - 2 * pixel)) & 3];
        put(rgba, row * width + byte * 8 + pixel * 2, colour);
        put(rgba, row * width + byte * 8 + pixel * 2 + 1, colour);
      }
    }
  }
}

// Text modes: each character cell filled with its attribute's background colour (the show
// writes no characters).
function drawText(frame, monitor, rgba) {
  const columns = frame.mode <= 1 ? 40 : 80;
  const cellWidth = width / columns;
  const cellHeight = 8;
  const backgroundMask = frame.modeControl & 0x20 ? 0x07 : 0x0f;
  const palette =
    frame.mode === modeTextMda
      ? mdaPalette(monitor)
      : cgaColours.map((_, i) => monitorColour(i, monitor));
  for (let y = 0; y < height; ++y) {
    const textRow = Math.floor(y / cellHeight);
    for (let x = 0; x < width; ++x) {
      const cell = (textRow * columns + Math.floor(x / cellWidth)) * 2;
      put(rgba, y * width + x, palette[(frame.memory[cell + 1] >> 4) & backgroundMask]);
    }
  }
}

// Fills `rgba` (640 * 200 * 4 bytes) with `frame` as `monitor` shows it.
export function drawFrame(frame, monitor, rgba) {
  if (frame.mode === modeGraphics640) {
    drawGraphics(frame, monitor, rgba);
  } else if (frame.mode === 4 || frame.mode === 5) {
    drawFourColour(frame, monitor, rgba);
  } else {
    drawText(frame, monitor, rgba);
  }
}
