// The far heap.
#include "heap.h"

namespace machine {

// A map keyed by address owns the blocks, so release and size_of recognise only the exact pointer
// returned here.
uint8_t* Heap::allocate(std::size_t bytes) {
    std::size_t cost = cost_of(bytes);
    // Sizes near the maximum wrap to a tiny cost, hence the second test.
    if (cost > budget_ - used_ || bytes > budget_) {
        return nullptr;
    }
    auto memory = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes); // value-initialised
    uint8_t* address = memory.get();
    blocks_.emplace(address, Block{std::move(memory), bytes});
    used_ += cost;
    return address;
}

void Heap::release(const void* block) {
    auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        return;
    }
    // Recomputes the charge: 20 bytes cost 48 and return 48.
    used_ -= cost_of(found->second.size);
    blocks_.erase(found);
}

std::size_t Heap::size_of(const void* block) const {
    auto found = blocks_.find(block);
    return found == blocks_.end() ? 0 : found->second.size;
}

} // namespace machine
