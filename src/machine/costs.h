// The cost tables: the time each step the PC took time over costs on each CPU.
//
// A cost has two parts. `cycles` are clocks of the CPU, the instructions' own timings with
// their bus cycles at the CPU's own bus timing; they pass at the CPU's rate. `display` counts
// the byte accesses to display memory: on a CGA each waits for a free slot of the adapter's
// memory, about 1.2 µs whatever the CPU, so that part passes at the adapter's rate and a
// faster CPU does not shorten it (see Clock).
//
// The 8088 table: the show's code as compiled C on a 4.77 MHz 8088, 8088 timings on the
// 8-bit bus (a word access costs 4 more clocks than a byte access), effective-address times
// of 5 to 12 clocks. Its display waits are 3 to 8 wait states, 5.8 on average.
//
// The 80286 table: the same instructions on an 8 MHz 286 of an AT. The 286's timings, with
// one wait state on every access to system memory (the AT's RAM) and its queue keeping up
// except after a jump, which the timings already count (7 + m for a jump taken: 9 here). A
// display access goes over the AT's 8-bit bus: a byte cycle of 6 clocks (2 and the 4 wait
// states the AT gives 8-bit memory), and a word is split into two of them; the CGA's own
// wait comes on top. So MUL r16 is 21 clocks against 118 to 133, IDIV r16 25 against 165 to
// 184, a far pointer load (LES) 7 + 2 waits against 24 + EA + 8.
//
// Each line says what the step does on the PC and, where the two tables differ in more than
// the timings, how each was counted.
#pragma once

#include <cstdint>

namespace machine {

// The CPU a cost table is for.
enum class Cpu { i8088, i80286 };

struct Cost {
    uint32_t cycles = 0;  // CPU clocks
    uint32_t display = 0; // byte accesses to display memory

    friend constexpr bool operator==(Cost, Cost) = default;
    friend constexpr Cost operator+(Cost a, Cost b) {
        return {a.cycles + b.cycles, a.display + b.display};
    }
    friend constexpr Cost operator-(Cost a, Cost b) {
        return {a.cycles - b.cycles, a.display - b.display};
    }
    friend constexpr Cost operator*(uint32_t n, Cost c) { return {n * c.cycles, n * c.display}; }
    friend constexpr Cost operator*(Cost c, uint32_t n) { return n * c; }
};

// CPU clocks only.
constexpr Cost cycles(uint32_t n) {
    return {n, 0};
}

struct CostTable {
    // Video BIOS and DOS.
    Cost bios_set_mode;    // int 10h function 00h
    Cost bios_set_palette; // int 10h function 0Bh
    Cost dos_vector;       // int 21h functions 25h / 35h
    Cost bios_tick;        // int 08h and the int 1Ch chain under it, once a tick

    // Standard output: the run-time's write to DOS, then each character through the BIOS
    // teletype, and a scroll when the cursor passes the last row.
    Cost dos_console_write;
    Cost bios_teletype_text;
    Cost bios_teletype_graphics;
    Cost bios_scroll_graphics;
    Cost bios_scroll_text;

    // Graphics library.
    Cost get_video_config;
    Cost set_video_mode;
    Cost set_color;
    Cost set_pixel;

    // Heap.
    Cost heap_alloc;
    Cost heap_free;

    // Tick wait: one pass of the polling loop.
    Cost wait_ticks_pass;

    // Row tables.
    Cost init_rows;

    // Shapes.
    Cost init_shape_call;
    Cost init_shape_row;
    Cost init_shape_byte;
    Cost draw_shape_call;
    Cost draw_shape_row;
    Cost draw_shape_group;

    // Shifted copy.
    Cost shift_copy_call;
    Cost shift_copy_pair;
    Cost shift_copy_pair_column;
    Cost shift_copy_line;
    Cost shift_copy_line_column;
    Cost shift_copy_edge;

    // Cell order.
    Cost next_random;
    Cost shuffle_swap;
    Cost shuffle_fill_entry;
    Cost shape_cells_entry;

    // Dissolves.
    Cost fade_in_step;
    Cost fade_out_step;
    Cost delay_iteration;

    // Pictures.
    Cost load_file_call;
    Cost load_file_byte;
    Cost uncompress_call;
    Cost uncompress_op;
    Cost uncompress_byte;
};

// How the time of a CPU's costs passes on its PC.
struct BusTiming {
    // The share of all time the DRAM refresh leaves the CPU.
    double cpu_share;
    // What the CGA adds to each display-memory access, in reference cycles (Clock).
    double display_wait;
};

// The XT: DMA channel 0 refreshes the DRAM every 18 PIT clocks (15.08 µs, 72 CPU clocks) and
// takes the bus for about 4 of them. The CGA's 5.8 wait states average 1.2 µs.
constexpr BusTiming xt_bus{68.0 / 72.0, 5.8};
// The AT refreshes by its own logic: PIT channel 1 asks every 15.09 µs (about 121 clocks at
// 8 MHz), and the refresh cycle holds the bus for about 5 clocks, the 286 standing still
// for it (its queue is taken to hide none of it). The CGA's wait is the same real time.
constexpr BusTiming at_bus{1.0 - 5.0 / 120.7, 5.8};

// The 8088 at 4.77 MHz.
constexpr CostTable i8088_costs{
    // int 10h set mode: register set-up, REP STOSW over 8 K words of display memory, each
    // word two byte stores on the 8-bit bus (9 + 8,192 * 14 clocks, 16,384 display
    // accesses), the 16 CRTC registers (an OUT pair in a loop, 40 clocks each) and the
    // BIOS's bookkeeping of its data area (about 2,400).
    .bios_set_mode = {117'700, 16'384},
    // A few port writes and the BIOS data area update.
    .bios_set_palette = cycles(400),
    // DOS entry and exit, about 150 instructions.
    .dos_vector = cycles(1'200),
    // The hardware interrupt (two INTA cycles, three pushes, the vector: 81). The BIOS
    // routine: STI, three pushes (45), DS to the data area (6), INC of the tick count (29),
    // the midnight test (CMP 20, JNZ 16), the diskette motor count (DEC 21, JNZ 16),
    // INT 1Ch (71), the EOI to the PIC (MOV AL 4, OUT 10), three pops (36) and IRET (44):
    // 336. The C handler under int 1Ch: nine pushes (135), DS (8), tick_flag = 1 (20), the
    // chain to the previous vector (60), nine pops (108), RETF to it (34) and its IRET (44):
    // 409.
    .bios_tick = cycles(826),

    // The run-time's write to DOS (int 21h function 40h on handle 1): DOS entry and exit,
    // the handle's device check and the console driver's request, about 200 instructions.
    .dos_console_write = cycles(1'800),
    // Each character on to the BIOS: the console driver's ^C check through the keyboard BIOS
    // and int 29h (about 300 clocks), int 10h's entry and dispatch (about 150), the cursor
    // from the data area and back with the CRTC's two cursor registers (about 250). A text
    // mode then stores one byte after waiting for the horizontal retrace, as a CGA BIOS does
    // against snow: half a 304-clock scan line on average, and the address and store (about
    // 100).
    .bios_teletype_text = {700 + 152 + 94, 1},
    // A graphics mode locates the glyph (code x 8), finds the cell (row x 320 through a MUL,
    // about 150) and copies the 8 rows into display memory, each a load, a store and the
    // step to the other bank (8 x (16 + 11 + 20 + 17)), with the BIOS's mode tests and
    // colour expansion (about 300).
    .bios_teletype_graphics = {700 + 150 + 512 + 300, 8},
    // A graphics scroll moves 192 rows of 80 bytes a row at a time, REP MOVSB reading and
    // writing display memory (17 clocks and two accesses a byte), then clears the last 8
    // rows, REP STOSB (10 and one access a byte) over 640 bytes, and the row set-up.
    .bios_scroll_graphics = {15'360 * 17 + 640 * 10 + 3'000, 15'360 * 2 + 640},
    // A text scroll moves 24 rows of 160 bytes as words (REP MOVSW, 25 clocks and four
    // accesses a word, 1,920 words) and blanks the last row (80 words of STOSW, 14 and two
    // accesses); the CGA BIOS turns the display off for it after waiting for the vertical
    // retrace, half a refresh (39,800 clocks) on average.
    .bios_scroll_text = {1'920 * 25 + 80 * 14 + 39'800, 1'920 * 4 + 80 * 2},

    // Configuration query: a library call that copies a 22-byte record.
    .get_video_config = cycles(600),
    // Mode selection: the library's bookkeeping around the BIOS mode set.
    .set_video_mode = cycles(3'000),
    // Set colour: call, clamp, store.
    .set_color = cycles(120),
    // Pixel plot: call with two arguments, clip tests on four sides, address of the byte
    // (row / 2 * 80, bank, x / 8), mask from a table, read-modify-write of display memory.
    .set_pixel = {548, 2},

    // The run-time's far allocator walking its arena.
    .heap_alloc = cycles(900),
    .heap_free = cycles(400),

    // `cmp word [tick_flag], 0` (10 + EA + 4), a conditional jump not taken (4), the loop
    // test of the count (about 20) and the jump back (15).
    .wait_ticks_pass = cycles(60),

    // 200 passes of a shift, an add and two far stores.
    .init_rows = cycles(200 * 110),

    // INIT_SHAPE: call, table checks, the 16-bit multiply (MUL m16 118 + EA) and the
    // allocation bookkeeping.
    .init_shape_call = cycles(500),
    // Per row: row_offset lookup (a 32-bit load) and the far source pointer.
    .init_shape_row = cycles(90),
    // Per byte, pointers in registers: MOV AL,[SI] (13), MOV ES:[DI],AL (16), two INCs,
    // the count's INC and CMP (12), JL (16), with the fetch of 14 bytes of code.
    .init_shape_byte = cycles(65),
    // DRAW_SHAPE: call and entry lookup.
    .draw_shape_call = cycles(250),
    // Per row: screen_row lookup into ES:DI, the source pointer, the group count.
    .draw_shape_row = cycles(110),
    // Per group of four bytes: two MOVSW into display memory (2 * 26) and LOOP with its
    // fetch (20).
    .draw_shape_group = {72, 4},

    // Set-up: both start offsets (IDIV and a multiply each), both partner steps, masks.
    .shift_copy_call = cycles(1'400),
    // Per pair of lines: two masked carry reads from display memory and the offset steps.
    .shift_copy_pair = {148, 2},
    // Per column of a pair: two source loads, two shifts by CL (8 + 4 * 2r), two ORs and
    // two stores into display memory.
    .shift_copy_pair_column = {178, 2},
    // Per line done on its own: the carry read and the offset.
    .shift_copy_line = {84, 1},
    // Per column of a lone line.
    .shift_copy_line_column = {89, 1},
    // Per edge byte: a read-modify-write of display memory.
    .shift_copy_edge = {48, 2},

    // NEXT_RANDOM: the run-time's 32-bit multiply (four MULs and the adds, about 450
    // clocks), the 32-bit add, the shift and mask.
    .next_random = cycles(560),
    // One swap of SHUFFLE_CELLS beside its two draws: two DIVs by 8000 (158 + EA each),
    // the index scaling and the exchange.
    .shuffle_swap = cycles(420),
    // The identity fill: per entry a store and the loop.
    .shuffle_fill_entry = cycles(30),
    // SHAPE_CELLS, per entry of cell_order examined: load, compare, append, loop.
    .shape_cells_entry = cycles(55),

    // FADE_IN_SHAPE, per byte: the list entry through a far pointer (about 40), one IDIV
    // by the width for quotient and remainder (175 + EA, about 190), the destination from
    // screen_row and x / 4 (about 80), the shape byte and its store into display memory
    // (about 64), the loop test (about 30) and entering the delay loop (15).
    .fade_in_step = {419, 1},
    // FADE_OUT_SCREEN, per step: two IDIVs by 80 with their remainders, two screen_row
    // lookups and two stores of 0 into display memory.
    .fade_out_step = {548, 2},
    // One empty iteration of a delay loop on a 16-bit counter in a register: INC, CMP, JL.
    .delay_iteration = cycles(30),

    // LOAD_FILE: DOS open, seek to the end and back, close; the disk itself is not
    // modelled.
    .load_file_call = cycles(20'000),
    // Per byte read: DOS copying from its buffer, about REP MOVSB.
    .load_file_byte = cycles(17),
    // UNCOMPRESS set-up: 200 row addresses.
    .uncompress_call = cycles(200 * 60),
    // Per operation: fetch the operation byte, dispatch on its kind, read the counts.
    .uncompress_op = cycles(150),
    // Per byte written: a far load from the stream (about 20), the decode_row lookup and
    // the far store (about 48), the row step with its test against 199 (about 25).
    .uncompress_byte = cycles(90),
};

// The 80286 at 8 MHz: the same steps, counted with the 286's timings as the header says.
constexpr CostTable i80286_costs{
    // REP STOSW, 4 + 3 clocks a word, but the AT's bus splits each word store to 8-bit
    // memory into two byte cycles of 6: 4 + 8,192 * 12. The CRTC loop, its OUTs to an
    // 8-bit port with the AT's I/O wait states (16 * 20), and the bookkeeping (about 800).
    .bios_set_mode = {99'400, 16'384},
    // INT 10h (25) and IRET (19) with their stack waits, the BIOS's pushes and pops (32),
    // its dispatch (about 40), the port write and the data area (about 25).
    .bios_set_palette = cycles(140),
    // The same 150 instructions at about 3 clocks each with the memory waits.
    .dos_vector = cycles(480),
    // The interrupt (33 with the waits of its three pushes). The BIOS routine: STI, three
    // pushes (12), DS (5), INC of the count (9), the midnight test (8 and 9), the motor
    // count (9 and 9), INT 1Ch (29), the EOI (MOV 2, OUT to the 8-bit PIC 8), three pops
    // (18), IRET (23): 154. The C handler: nine pushes (36), DS and BP (7), tick_flag = 1
    // (4), the chain (25), nine pops (54), RETF (20), the IRET (23): 169.
    .bios_tick = cycles(356),

    // The same 200 instructions of DOS at about 3.5 clocks each with the memory waits.
    .dos_console_write = cycles(700),
    // The console driver, int 10h and the cursor at about a third of the 8088's clocks
    // (230); the retrace wait is the adapter's time, half a scan line whatever the CPU
    // (152 reference cycles: 255 clocks at 8 MHz), and the address and store (30).
    .bios_teletype_text = {230 + 255 + 30, 1},
    // The same path (230), the glyph and the cell (IMUL 21 and the adds: 60), eight rows of
    // a load, a store over the 8-bit bus (6) and the bank step (8 x 24), the mode tests and
    // colour expansion (100).
    .bios_teletype_graphics = {230 + 60 + 192 + 100, 8},
    // REP MOVSB, 4 clocks a byte and its read and write as two 8-bit bus cycles of 6; REP
    // STOSB, 3 and one bus cycle; the set-up (900).
    .bios_scroll_graphics = {15'360 * 16 + 640 * 9 + 900, 15'360 * 2 + 640},
    // REP MOVSW, 4 clocks a word and four 8-bit bus cycles; STOSW, 3 and two; the wait for
    // the vertical retrace is the adapter's half refresh (39,824 reference cycles: 66,750
    // clocks at 8 MHz).
    .bios_scroll_text = {1'920 * 28 + 80 * 15 + 66'750, 1'920 * 4 + 80 * 2},

    // CALL far (17), REP MOVSW over 11 words with the waits of their 22 accesses (71), the
    // set-up and return (about 80).
    .get_video_config = cycles(170),
    // The same bookkeeping at about a quarter of the 8088's clocks.
    .set_video_mode = cycles(850),
    // CALL far (17), PUSH BP (4), MOV BP,SP (2), the argument (6), CMP (3) and a jump (9),
    // the store (4), POP BP (6), RETF (20).
    .set_color = cycles(71),
    // Two pushed arguments (8), CALL far (17), the frame (6), four clip tests (CMP m,imm
    // with its wait 8, a jump not taken 3: 44), row / 2 * 80 (SAR and IMUL r16: 23), the
    // bank (14), x / 8 (SHR by CL 8, the adds 10), the mask from the table (12), ES (9),
    // the read of display memory (5 + 4 of the 8-bit cycle), the colour test (12), the
    // store (3 + 4), the previous value (10), the return and the caller's pop (29).
    .set_pixel = {220, 2},

    // The allocator's walk, its loads and compares at about 3 clocks against 9 to 10.
    .heap_alloc = cycles(270),
    .heap_free = cycles(120),

    // CMP m,imm (6 + 1), the jump not taken (3), the count's test (CMP 7 and a jump not
    // taken 3) and the jump back (9).
    .wait_ticks_pass = cycles(29),

    // Per row: the shifts and the add (11), four word stores with their waits (16) and the
    // loop (INC, CMP m, JL: 18).
    .init_rows = cycles(200 * 45),

    // The multiply (MUL m16 24 + 1) and the rest of the call at about a third.
    .init_shape_call = cycles(145),
    // LES of row_offset (9), the add of x / 4 (7), the source pointer (8), the loop (9).
    .init_shape_row = cycles(33),
    // MOV AL,[SI] (6), MOV ES:[DI],AL (4), two INCs (4), INC and CMP (4), JL (9).
    .init_shape_byte = cycles(27),
    // The call, its frame and the entry lookup at about a third.
    .draw_shape_call = cycles(80),
    // LES DI of screen_row (9 with the shift of the index 7), the source (8), the group
    // count (MOV, SHR: 9), the loop (INC, CMP, JL: 13).
    .draw_shape_row = cycles(46),
    // Two MOVSW (5, a wait on the read, and the word store split into two byte cycles of
    // 6 instead of one of 2: 16 each) and LOOP (10).
    .draw_shape_group = {42, 4},

    // Two IDIV r16 (25 each) and two IMUL r16 (21 each), the rest at about a third (250).
    .shift_copy_call = cycles(342),
    // Two reads of display memory (9 each) with their ANDs (3), the offset steps (12), the
    // loop (15).
    .shift_copy_pair = {51, 2},
    // Two source loads (6 each), two copies (2 each), two shifts by CL (5 + n, 8), two
    // carry shifts (8), two ORs (2), two stores into display memory (7), two carry saves
    // (2), the loop (13).
    .shift_copy_pair_column = {83, 2},
    // The lone line: one carry read (9 and 3), its offset (6), the loop (12).
    .shift_copy_line = {30, 1},
    // Its column: half a pair's column and the loop (13) whole.
    .shift_copy_line_column = {48, 1},
    // Read (9), AND (3), OR (2), store (7), address (3).
    .shift_copy_edge = {24, 2},

    // The run-time's long multiply, four MUL r16 (84) with its moves and adds (40) and its
    // call (30); the 32-bit add to memory (18), the high word and mask (8), the store (8).
    .next_random = cycles(188),
    // Two DIV m16 (25 each), the scaling and the exchange at about a third (35).
    .shuffle_swap = cycles(85),
    // STOSW (3 + 1), INC (2), LOOP (10).
    .shuffle_fill_entry = cycles(16),
    // The load (6), the compare and its jump (5), the append (6), the loop (INC, CMP, JL:
    // 13).
    .shape_cells_entry = cycles(30),

    // The list entry (LES 9, MOV 6), CWD and IDIV r16 (27) with the moves (3), the
    // destination (LES of screen_row 9, the index shift 7, x / 4 and the add 14), the
    // shape byte (6) and its store into display memory (3 + 4), the loop (13), entering
    // the delay loop (9).
    .fade_in_step = {110, 1},
    // The entry and its bounds tests (18), two CWD and IDIV with the moves (60), two
    // screen_row lookups (40), the lower half's add (3), two stores of 0 into display
    // memory (14), the loop (13).
    .fade_out_step = {148, 2},
    // INC (2), CMP (2), JL (9).
    .delay_iteration = cycles(13),

    // DOS's path through open, two seeks and close at about a third.
    .load_file_call = cycles(6'500),
    // REP MOVSB, 4 a byte with the waits of its read and its write.
    .load_file_byte = cycles(6),
    // 200 row addresses (SHL, LES, add, two stores: 22 each).
    .uncompress_call = cycles(200 * 22),
    // Fetch (6), the kind (AND, SHR: 10), the jump through the table (13), the counts
    // (15) and their checks (16).
    .uncompress_op = cycles(60),
    // The stream byte (MOV 6, INC 2), the decode_row lookup and the far store (20), the
    // row step and its test (10).
    .uncompress_byte = cycles(38),
};

constexpr const CostTable& costs_of(Cpu cpu) {
    return cpu == Cpu::i80286 ? i80286_costs : i8088_costs;
}
constexpr const BusTiming& bus_of(Cpu cpu) {
    return cpu == Cpu::i80286 ? at_bus : xt_bus;
}

} // namespace machine
