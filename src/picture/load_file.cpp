// Reading a whole file into a file block on the heap.
#include "load_file.h"

#include "machine/costs.h"
#include "machine/services.h"

int16_t LOAD_FILE(const char* name, file_block& slot) {
    int16_t handle = machine::file_open(name);
    if (handle < 0) {
        return 0;
    }
    // The run-time's length is a long and the block takes its low 16 bits: a file of 64 KB
    // or more gives a block of only its first (length mod 65,536) bytes. A length that
    // cannot be taken counts as an empty file.
    int64_t length = machine::file_length(handle);
    uint16_t n = length < 0 ? 0 : static_cast<uint16_t>(length);

    uint8_t* block = machine::heap_alloc(n);
    if (block == nullptr) {
        slot = file_block{}; // no memory: nothing is read, and the slot says so
    } else {
        slot = file_block(block, n);
        machine::file_read(handle, block, n);
    }
    machine::file_close(handle);
    machine::charge(machine::costs().load_file_call +
                    uint32_t{n} * machine::costs().load_file_byte);
    return 1;
}
