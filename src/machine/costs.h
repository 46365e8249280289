// The cost table: emulated CPU cycles charged for each step the PC took time over.
//
// Estimates for the show's code as compiled C on a 4.77 MHz 8088 with a CGA: 8088
// timings on the 8-bit bus (a word access costs 4 more clocks than a byte access),
// effective-address times of 5 to 12 clocks, and 3 to 8 wait states (5.8 on average)
// for every access to display memory. Each line says what the step does on the PC.
#pragma once

#include <cstdint>

namespace machine::cost {

// Video BIOS and DOS.
// int 10h set mode: register set-up plus REP STOSW over 8 K words of display memory,
// 9 + 8192 * (10 + 2 * 5.8) clocks, and the BIOS's own bookkeeping.
constexpr uint32_t bios_set_mode = 180'000;
// int 10h function 0Bh: a few port writes and the BIOS data area update.
constexpr uint32_t bios_set_palette = 400;
// int 21h functions 25h / 35h: DOS entry and exit, about 150 instructions.
constexpr uint32_t dos_vector = 1'200;
// int 08h: the BIOS tick routine and the interrupt entry and return around it.
constexpr uint32_t bios_tick = 300;

// Standard output. The run-time's write to DOS (int 21h function 40h on handle 1): DOS
// entry and exit, the handle's device check and the console driver's request, about 200
// instructions.
constexpr uint32_t dos_console_write = 1'800;
// Each character on to the BIOS: the console driver's ^C check through the keyboard BIOS
// and int 29h (about 300 clocks), int 10h's entry and dispatch (about 150), the cursor from
// the data area and back with the CRTC's two cursor registers (about 250).
// A text mode then stores one byte after waiting for the horizontal retrace, as a CGA BIOS
// does against snow: half a 304-clock scan line on average, and the address and store
// (about 100).
constexpr uint32_t bios_teletype_text = 700 + 250;
// A graphics mode locates the glyph (code x 8), finds the cell (row x 320 through a MUL,
// about 150) and copies the 8 rows into display memory, each a load, a store with its wait
// states and the step to the other bank (8 x (16 + 11 + 5.8 + 20 + 17)), about 600 in all,
// with the BIOS's mode tests and colour expansion (about 300).
constexpr uint32_t bios_teletype_graphics = 700 + 1'050;
// A graphics scroll moves 192 rows of 80 bytes a row at a time, REP MOVSB reading and
// writing display memory (17 + 2 x 5.8 clocks a byte): 15,360 x 28.6; then clears the last
// 8 rows, REP STOSB (10 + 5.8 a byte) over 640 bytes, and the row set-up.
constexpr uint32_t bios_scroll_graphics = 439'300 + 10'100 + 3'000;
// A text scroll moves 24 rows of 160 bytes as words (REP MOVSW, 25 + 4 x 5.8 clocks a word,
// 1,920 words) and blanks the last row (80 words of STOSW, 14 + 2 x 5.8); the CGA BIOS
// turns the display off for it after waiting for the vertical retrace, half a refresh
// (39,800 clocks) on average.
constexpr uint32_t bios_scroll_text = 92'500 + 2'000 + 39'800;

// Graphics library.
// Configuration query: a library call that copies a 22-byte record.
constexpr uint32_t get_video_config = 600;
// Mode selection: the library's bookkeeping around the BIOS mode set.
constexpr uint32_t set_video_mode = 3'000;
// Set colour: call, clamp, store.
constexpr uint32_t set_color = 120;
// Pixel plot: call with two arguments, clip tests on four sides, address of the byte
// (row / 2 * 80, bank, x / 8), mask from a table, read-modify-write of display memory.
constexpr uint32_t set_pixel = 560;

// Heap: the run-time's far allocator walking its arena.
constexpr uint32_t heap_alloc = 900;
constexpr uint32_t heap_free = 400;

// Tick wait: one pass of the polling loop, `cmp word [tick_flag], 0` (10 + EA + 4),
// a conditional jump not taken (4), the loop test of the count (about 20) and the
// jump back (15).
constexpr uint32_t wait_ticks_pass = 60;

// Row tables: 200 passes of a shift, an add and two far stores.
constexpr uint32_t init_rows = 200 * 110;

// Shapes.
// INIT_SHAPE: call, table checks, the 16-bit multiply (MUL m16 118 + EA) and the
// allocation bookkeeping.
constexpr uint32_t init_shape_call = 500;
// Per row: row_offset lookup (a 32-bit load) and the far source pointer.
constexpr uint32_t init_shape_row = 90;
// Per byte: a far load, a far store and the loop (LES, MOV, INC, CMP, JL).
constexpr uint32_t init_shape_byte = 65;
// DRAW_SHAPE: call and entry lookup.
constexpr uint32_t draw_shape_call = 250;
// Per row: screen_row lookup into ES:DI, the source pointer, the group count.
constexpr uint32_t draw_shape_row = 110;
// Per group of four bytes: two MOVSW into display memory (2 * (26 + 2 * 5.8)) and LOOP.
constexpr uint32_t draw_shape_group = 95;

// Shifted copy.
// Set-up: both start offsets (IDIV and a multiply each), both partner steps, masks.
constexpr uint32_t shift_copy_call = 1'400;
// Per pair of lines: two masked carry reads from display memory and the offset steps.
constexpr uint32_t shift_copy_pair = 160;
// Per column of a pair: two source loads, two shifts by CL (8 + 4 * 2r), two ORs and two
// stores into display memory.
constexpr uint32_t shift_copy_pair_column = 190;
// Per line done on its own: the carry read and the offset.
constexpr uint32_t shift_copy_line = 90;
// Per column of a lone line.
constexpr uint32_t shift_copy_line_column = 95;
// Per edge byte: a read-modify-write of display memory.
constexpr uint32_t shift_copy_edge = 60;

// Cell order.
// NEXT_RANDOM: the run-time's 32-bit multiply (four MULs and the adds, about 450 clocks),
// the 32-bit add, the shift and mask.
constexpr uint32_t next_random = 560;
// One swap of SHUFFLE_CELLS beside its two draws: two DIVs by 8000 (158 + EA each),
// the index scaling and the exchange.
constexpr uint32_t shuffle_swap = 420;
// The identity fill: per entry a store and the loop.
constexpr uint32_t shuffle_fill_entry = 30;
// SHAPE_CELLS, per entry of cell_order examined: load, compare, append, loop.
constexpr uint32_t shape_cells_entry = 55;

// Dissolves.
// FADE_IN_SHAPE, per byte: the list entry through a far pointer (about 40), one IDIV by
// the width for quotient and remainder (175 + EA, about 190), the destination from
// screen_row and x / 4 (about 80), the shape byte and its store into display memory (about
// 70 with the wait states), the loop test (about 30) and entering the delay loop (15).
constexpr uint32_t fade_in_step = 425;
// FADE_OUT_SCREEN, per step: two IDIVs by 80 with their remainders, two screen_row
// lookups and two stores of 0 into display memory.
constexpr uint32_t fade_out_step = 560;
// One empty iteration of a delay loop on a 16-bit counter: INC, CMP, JL.
constexpr uint32_t delay_iteration = 30;

// Pictures.
// LOAD_FILE: DOS open, seek to the end and back, close; the disk itself is not modelled.
constexpr uint32_t load_file_call = 20'000;
// Per byte read: DOS copying from its buffer, about REP MOVSB.
constexpr uint32_t load_file_byte = 17;
// UNCOMPRESS set-up: 200 row addresses.
constexpr uint32_t uncompress_call = 200 * 60;
// Per operation: fetch the operation byte, dispatch on its kind, read the counts.
constexpr uint32_t uncompress_op = 150;
// Per byte written: a far load from the stream (about 20), the decode_row lookup and the
// far store (about 48), the row step with its test against 199 (about 25).
constexpr uint32_t uncompress_byte = 90;

} // namespace machine::cost
