// The far heap: zero-filled blocks within a budget, counted in DOS paragraphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace machine {

class Heap {
  public:
    explicit Heap(std::size_t budget_bytes) : budget_(budget_bytes) {}

    // Null when the block does not fit what is left of the budget.
    uint8_t* allocate(std::size_t bytes);
    // Releasing null or a block this heap did not give does nothing.
    void release(const void* block);

    std::size_t used() const { return used_; }
    std::size_t budget() const { return budget_; }
    std::size_t blocks() const { return blocks_.size(); }
    // The size asked for when `block` was allocated, or 0 when it is not a live block.
    std::size_t size_of(const void* block) const;

    // Each block takes whole 16-byte paragraphs and one more for the arena's header.
    static std::size_t cost_of(std::size_t bytes) { return (bytes + 15) / 16 * 16 + 16; }

  private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        std::size_t size;
    };
    std::size_t budget_;
    std::size_t used_ = 0;
    std::unordered_map<const void*, Block> blocks_;
};

} // namespace machine
