// Fuzz target: any file through LOAD_FILE and the show's decoder.
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = fuzz::check_decode(std::span<const uint8_t>(data, size));
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_decode: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
