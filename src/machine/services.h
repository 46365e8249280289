// The PC's services as the show calls them: BIOS, DOS, the run-time and its graphics
// library. Each acts on the machine that is running the program (Machine::run).
#pragma once

#include "costs.h"
#include "registers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace machine {

// An interrupt routine. Interrupts in this machine run on the program's thread, between
// two charges, so a routine is a plain function.
using InterruptRoutine = void (*)();

// Interrupt numbers the machine serves.
constexpr uint8_t int_timer = 0x08;
constexpr uint8_t int_video = 0x10;
constexpr uint8_t int_user_tick = 0x1C;

// The software-interrupt call: loads the record, issues interrupt `number`, stores the
// registers back. Only int 10h functions 00h and 0Bh do anything.
void soft_interrupt(uint8_t number, Registers& regs);

// DOS int 21h functions 35h and 25h, and the run-time's hand-over of an interrupt to the
// routine that held it before (it runs as though the interrupt had called it directly).
InterruptRoutine dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, InterruptRoutine routine);
void chain_interrupt(InterruptRoutine previous);

// Graphics library.
constexpr int16_t adapter_mda = 1;
constexpr int16_t adapter_cga = 2;

struct VideoConfig {
    int16_t x_pixels = 0;
    int16_t y_pixels = 0;
    int16_t text_columns = 0;
    int16_t text_rows = 0;
    int16_t colours = 0;
    int16_t bits_per_pixel = 0;
    int16_t mode = 0;
    int16_t adapter = 0;
};

VideoConfig* get_video_config(VideoConfig* config);
// 0 when the mode was refused, else non-zero.
int16_t set_video_mode(int16_t mode);
// Returns the previous colour.
int16_t set_color(int16_t colour);
// Returns the pixel's previous value, or -1 when nothing was plotted.
int16_t set_pixel(int16_t x, int16_t y);

// Display memory: 16,384 bytes at B800:0000.
uint8_t* display_memory();

// The far heap. Blocks always come zero-filled; null when the budget is spent.
uint8_t* heap_alloc(std::size_t bytes);
void heap_free(void* block);

// File services: DOS handles. `file_open` resolves a bare name against the program's
// current directory, opens only regular files, and returns -1 when it cannot open.
int16_t file_open(const char* name);
int64_t file_length(int16_t handle);
std::size_t file_read(int16_t handle, uint8_t* into, std::size_t bytes);
void file_close(int16_t handle);

// Formatted output to standard output: to the host's console (Config::console) and, as on
// the PC, through DOS's console and the video BIOS's teletype onto the screen.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The screen's half of it: `text` through DOS's console to the teletype, charged.
void console_write(std::string_view text);
// The colour DOS's console leaves in BL for the teletype: the foreground of a graphics mode.
constexpr uint8_t teletype_colour = 1;

// Program exit with a status: unwinds to Machine::run.
[[noreturn]] void exit_program(int status);

// A note that the part of the program called `name` (a string that outlives the run)
// begins now, as a debugger's annotation: it costs no time and the program cannot see it.
// The machine keeps it with the virtual time and names it on every frame after it.
void mark(const char* name);

// The cost table of the running machine's CPU: a step charges `costs().its_name`.
const CostTable& costs();
// Time the PC spent (see costs.h); a bare number is CPU cycles alone.
void charge(Cost cost);
void charge(uint32_t cycles);
// One pass of a loop that polls for an interrupt; the machine may charge all the passes up
// to the next tick or refresh at once, since none of them can see a change.
void charge_idle(Cost pass);

} // namespace machine
