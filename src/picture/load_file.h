// Reading a whole file into a file block on the heap.
#pragma once

#include <cstdint>
#include <span>

// A file block: the file's bytes as stored; its length travels with it. Empty (null
// data) while no file has been read into the slot.
using file_block = std::span<uint8_t>;

// 1 when the file opened, 0 when it did not (the slot keeps its value).
int16_t LOAD_FILE(const char* name, file_block& slot);
