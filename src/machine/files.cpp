// DOS file handles.
#include "files.h"

#include <system_error>

namespace machine {

// Hands out integer handles for C streams kept in a map: open adds an entry, length and read look
// it up, close removes it. The map holds bare pointers, so streams still open at destruction are
// closed here.
Files::~Files() {
    for (auto& [handle, file] : handles_) {
        std::fclose(file);
    }
}

std::filesystem::path Files::resolve(const char* name) const {
    std::filesystem::path path(name);
    return path.is_absolute() ? path : directory_ / path;
}

int16_t Files::open(const char* name) {
    std::filesystem::path path = resolve(name);
    std::error_code error;
    // With an error_code, a missing path gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return -1;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    int16_t handle = next_++;
    handles_[handle] = file;
    return handle;
}

int64_t Files::length(int16_t handle) {
    auto found = handles_.find(handle);
    if (found == handles_.end()) {
        return -1;
    }
    std::FILE* file = found->second;
    // Measuring moves the stream to its end, so the position is saved and put back for the next
    // read.
    long position = std::ftell(file);
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long end = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return end;
}

std::size_t Files::read(int16_t handle, uint8_t* into, std::size_t bytes) {
    auto found = handles_.find(handle);
    if (found == handles_.end() || into == nullptr) {
        return 0;
    }
    // The count falls short of bytes at the end of the file.
    return std::fread(into, 1, bytes, found->second);
}

void Files::close(int16_t handle) {
    auto found = handles_.find(handle);
    if (found == handles_.end()) {
        return;
    }
    std::fclose(found->second);
    handles_.erase(found);
}

} // namespace machine
