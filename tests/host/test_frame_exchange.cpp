// The frame exchange between the show's thread and the display's: newest frame wins, each
// frame is taken once, and closing never loses the last frame.
#include "host/display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

machine::Frame numbered(uint64_t number) {
    machine::Frame frame;
    frame.number = number;
    frame.memory[0] = static_cast<uint8_t>(number);
    return frame;
}

TEST(FrameExchange, TakesTheNewestFrameOnce) {
    host::FrameExchange exchange;
    EXPECT_FALSE(exchange.take(0));
    exchange.frame(numbered(1));
    exchange.frame(numbered(2));
    auto taken = exchange.take(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->number, 2u);
    EXPECT_EQ(taken->memory[0], 2);
    EXPECT_FALSE(exchange.take(0)) << "a frame is taken once";
    EXPECT_FALSE(exchange.closed());
}

TEST(FrameExchange, ClosedOnlyOnceTheLastFrameIsTaken) {
    host::FrameExchange exchange;
    exchange.frame(numbered(7));
    exchange.close();
    EXPECT_FALSE(exchange.closed()) << "the last frame is still to be shown";
    auto taken = exchange.take(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->number, 7u);
    EXPECT_TRUE(exchange.closed());
    // Once closed, take does not wait out its timeout.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(exchange.take(60'000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(FrameExchange, CloseWakesAWaitingTake) {
    host::FrameExchange exchange;
    std::thread show([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        exchange.close();
    });
    EXPECT_FALSE(exchange.take(60'000));
    EXPECT_TRUE(exchange.closed());
    show.join();
}

TEST(FrameExchange, TwoThreadsSeeFramesInOrderAndTheLastOne) {
    constexpr uint64_t count = 2000;
    host::FrameExchange exchange;
    std::thread show([&] {
        for (uint64_t n = 0; n < count; ++n) {
            exchange.frame(numbered(n));
        }
        exchange.close();
    });
    uint64_t last = 0;
    bool any = false;
    while (!exchange.closed()) {
        if (auto frame = exchange.take(100)) {
            if (any) {
                EXPECT_GT(frame->number, last);
            }
            EXPECT_EQ(frame->memory[0], static_cast<uint8_t>(frame->number));
            last = frame->number;
            any = true;
        }
    }
    show.join();
    ASSERT_TRUE(any);
    EXPECT_EQ(last, count - 1);
}

} // namespace
