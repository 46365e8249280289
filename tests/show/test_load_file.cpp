// Reading files into file blocks: lengths taken modulo 64 KB, bytes as stored, and the
// files that must not open.
#include "machine/clock.h"
#include "machine/costs.h"
#include "machine/heap.h"
#include "machine/machine.h"
#include "picture/load_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks LOAD_FILE on real files in a temporary directory that serves as the emulated PC's current
// directory. Each test writes its files there, loads them through a slot, and then looks at the
// result, the slot, the heap or the clock. The result tells whether the file opened, not whether a
// block was obtained: when memory runs out it is still 1, with the slot empty. SetUp starts a PC
// with the default heap, and a test may call start again for a smaller one, which keeps the
// directory and its files.
class LoadFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/mode6-load-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
        start(machine::default_heap_bytes);
    }
    void TearDown() override {
        // The Bind was made from a reference to the PC, so it goes first; start keeps the same
        // order.
        bind.reset();
        pc.reset();
        fs::remove_all(directory);
    }
    void start(std::size_t heap_bytes) {
        bind.reset();
        machine::Config config;
        config.directory = directory;
        config.heap_bytes = heap_bytes;
        pc = std::make_unique<machine::Machine>(config);
        bind = std::make_unique<machine::Bind>(*pc);
    }
    void write(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(directory / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    fs::path directory;
    std::unique_ptr<machine::Machine> pc;
    std::unique_ptr<machine::Bind> bind;
    // What the caller's slot held before: a block LOAD_FILE must leave alone.
    std::array<uint8_t, 3> earlier{1, 2, 3};
    file_block slot{earlier};
};

std::vector<uint8_t> numbered(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Since 31 is odd, the values repeat only after 256 bytes, which exposes shifted or
        // missing bytes: byte 0 is 7, byte 1 is 38, and byte 9 is 286 - 256 = 30.
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return bytes;
}

TEST_F(LoadFile, FilesThatDoNotOpenLeaveTheSlotAlone) {
    fs::create_directory(directory / "folder");
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so
    // LOAD_FILE must turn it down without waiting.
    ASSERT_EQ(mkfifo((directory / "pipe").c_str(), 0600), 0);
    for (const char* name : {"missing.cpr", "folder", "pipe", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LOAD_FILE(name, slot), 0);
        // Comparing addresses shows that the slot still refers to the same block, not to an equal
        // copy.
        EXPECT_EQ(slot.data(), earlier.data());
        EXPECT_EQ(slot.size(), earlier.size());
    }
    EXPECT_EQ(pc->heap().blocks(), 0u);
}

TEST_F(LoadFile, BlockHoldsTheFileAsStored) {
    std::vector<uint8_t> bytes = numbered(100);
    bytes[10] = 0x0D; // no line-end translation, no end-of-file character
    bytes[11] = 0x0A;
    bytes[12] = 0x1A;
    bytes[13] = 0x0A;
    write("k1.cpr", bytes);
    EXPECT_EQ(LOAD_FILE("k1.cpr", slot), 1);
    ASSERT_EQ(slot.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(slot.begin(), slot.end()), bytes);
    EXPECT_EQ(pc->heap().size_of(slot.data()), 100u);
}

TEST_F(LoadFile, LengthIsTakenModulo64K) {
    // The low 16 bits of the length size the block: 65,540 leaves 4 and 196,617 leaves 9, while an
    // exact 65,536 leaves an empty block that still counts as opened.
    const std::pair<std::size_t, std::size_t> lengths[] = {
        {0, 0}, {65'535, 65'535}, {65'536, 0}, {65'540, 4}, {3 * 65'536 + 9, 9}};
    for (auto [file_length, block_length] : lengths) {
        SCOPED_TRACE(file_length);
        std::vector<uint8_t> bytes = numbered(file_length);
        write("f", bytes);
        EXPECT_EQ(LOAD_FILE("f", slot), 1);
        ASSERT_EQ(slot.size(), block_length);
        // Even a block of length 0 must replace what the slot held before.
        EXPECT_NE(slot.data(), earlier.data());
        EXPECT_TRUE(std::equal(slot.begin(), slot.end(), bytes.begin()));
    }
}

TEST_F(LoadFile, NamesResolveAgainstTheCurrentDirectoryOrStandAbsolute) {
    write("k5.cpr", {9, 8, 7});
    EXPECT_EQ(LOAD_FILE("k5.cpr", slot), 1);
    EXPECT_EQ(slot.size(), 3u);
    file_block other;
    EXPECT_EQ(LOAD_FILE((directory / "k5.cpr").c_str(), other), 1);
    EXPECT_EQ(std::vector<uint8_t>(other.begin(), other.end()), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(LoadFile, NoMemoryStillCountsAsOpenedButLeavesNoBlock) {
    write("k1.cpr", numbered(5'000));
    start(4'000);
    EXPECT_EQ(LOAD_FILE("k1.cpr", slot), 1);
    // Unlike a file that does not open, a failed allocation clears the slot instead of leaving the
    // earlier block in it.
    EXPECT_EQ(slot.data(), nullptr);
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(pc->heap().blocks(), 0u);
}

TEST_F(LoadFile, ChargesTheCallAndEachByte) {
    write("k1.cpr", numbered(1'000));
    uint64_t before = pc->clock().cycles();
    LOAD_FILE("k1.cpr", slot);
    const machine::CostTable& cost = pc->costs();
    // One call, one allocation and 1,000 single-byte charges must account for every cycle spent.
    EXPECT_EQ(pc->clock().cycles() - before,
              (cost.load_file_call + cost.heap_alloc + 1'000 * cost.load_file_byte).cycles);
}

} // namespace
