// DOS file handles over the host's files, opened read-only in binary mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>

namespace machine {

class Files {
  public:
    explicit Files(std::filesystem::path directory) : directory_(std::move(directory)) {}
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // -1 when the file does not open. Only regular files open, so a named pipe or a
    // device can never stall the program.
    int16_t open(const char* name);
    int64_t length(int16_t handle);
    std::size_t read(int16_t handle, uint8_t* into, std::size_t bytes);
    void close(int16_t handle);

    std::filesystem::path resolve(const char* name) const;
    std::size_t open_count() const { return handles_.size(); }

  private:
    std::filesystem::path directory_;
    std::map<int16_t, std::FILE*> handles_;
    int16_t next_ = 5; // DOS hands out 5 first: 0-4 are the standard handles
};

} // namespace machine
