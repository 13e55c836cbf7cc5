// The lanes of a run: each input's steps reach the owner in order and the inputs in theirs,
// whatever the threads; what the lanes keep stays within their bound; a given-up input's work
// hears it, and ending the lanes ends threads that wait for room.

#include "engine/run/lanes.h"
#include "tests/support/fakes.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test {
namespace {

    constexpr std::size_t kMiB = std::size_t(1) << 20;
    using Done = std::vector<std::pair<std::size_t, int>>;

    // The owner's side: every input's steps taken in order and done on this thread.
    struct Owner
    {
        PosixFiles files;
        RecordingMessages messages;
        MutableSettings settings;
        RunContext ctx{ files, messages, settings };

        void takeAll(InputLanes& lanes, std::size_t inputs, std::chrono::microseconds perStep = {})
        {
            for (std::size_t i = 0; i < inputs; ++i) {
                for (bool over = false; !over;) {
                    InputLanes::Taken taken = lanes.take(i);
                    for (Lane::Step& step : taken.steps) {
                        std::this_thread::sleep_for(perStep);
                        step(ctx);
                    }
                    over = taken.over;
                }
            }
        }
    };

    // Input i keeps steps*(i % 3 + 1) steps of `bytes` each, saying which input and step it is.
    InputLanes::Work keeper(Done& done, int steps, std::size_t bytes)
    {
        return [&done, steps, bytes](std::size_t index, Lane& lane) {
            const int count = steps * int(index % 3 + 1);
            for (int j = 0; j < count; ++j)
                lane.later(
                    [&done, index, j](RunContext&) {
                        done.emplace_back(index, j);
                        return true;
                    },
                    bytes);
        };
    }

    TEST(ThreadLanes, StepsComeInTheInputsOrderWhateverTheThreads)
    {
        for (const unsigned threads : { 1u, 2u, 4u, 8u }) {
            Owner owner;
            Done done;
            const std::size_t inputs = 40;
            ThreadBudget budget(8);
            InputLanes lanes(inputs, budget.take(threads), 64 * kMiB, nullptr, keeper(done, 50, 10));
            owner.takeAll(lanes, inputs);
            Done expected;
            for (std::size_t i = 0; i < inputs; ++i)
                for (int j = 0; j < 50 * int(i % 3 + 1); ++j)
                    expected.emplace_back(i, j);
            EXPECT_EQ(done, expected) << threads << " threads";
        }
    }

    TEST(ThreadLanes, KeepNoMoreThanTheirBoundWhileTheOwnerIsSlow)
    {
        Owner owner;
        Done done;
        const std::size_t bound = 8 * kMiB;
        ThreadBudget budget(8);
        InputLanes lanes(12, budget.take(4), bound, nullptr, keeper(done, 6, kMiB));
        owner.takeAll(lanes, 12, std::chrono::microseconds(300));
        EXPECT_EQ(done.size(), std::size_t(4 * 6 * (1 + 2 + 3)));
        // The bound, and a quarter of it besides for the input whose turn it is.
        EXPECT_LE(lanes.mostKept(), bound + bound / 4 + kMiB);
        EXPECT_GE(lanes.mostKept(), bound / 2); // the others did work ahead
    }

    TEST(ThreadLanes, AGivenUpInputHearsItAndLaterOnesGoOn)
    {
        Owner owner;
        std::atomic<bool> heard{ false };
        Done done;
        ThreadBudget budget(8);
        InputLanes lanes(3, budget.take(2), 64 * kMiB, nullptr, [&](std::size_t index, Lane& lane) {
            for (int j = 0; j < 1000; ++j) {
                const bool kept = lane.later([&done, index, j](RunContext&) {
                    done.emplace_back(index, j);
                    return index != 0 || j < 3; // input 0's work ends at its fourth step
                });
                if (!kept) {
                    heard = lane.givenUp();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(index == 0 ? 200 : 0));
            }
        });
        bool cut = false;
        for (bool over = false; !over;) {
            InputLanes::Taken taken = lanes.take(0);
            for (Lane::Step& step : taken.steps)
                if (!cut && !step(owner.ctx)) {
                    cut = true;
                    lanes.giveUp(0);
                }
            over = taken.over;
        }
        EXPECT_TRUE(heard);
        ASSERT_GE(done.size(), 4u);
        EXPECT_EQ(done[3], std::make_pair(std::size_t(0), 3));
        done.clear();
        for (std::size_t i = 1; i < 3; ++i)
            for (bool over = false; !over;) {
                InputLanes::Taken taken = lanes.take(i);
                for (Lane::Step& step : taken.steps)
                    step(owner.ctx);
                over = taken.over;
            }
        EXPECT_EQ(done.size(), 2000u);
    }

    TEST(ThreadLanes, EndingThemEndsThreadsWaitingForRoom)
    {
        std::atomic<int> refused{ 0 };
        {
            ThreadBudget budget(8);
            InputLanes lanes(6, budget.take(4), 4 * kMiB, nullptr, [&](std::size_t, Lane& lane) {
                for (int j = 0; j < 100; ++j)
                    if (!lane.later([](RunContext&) { return true; }, kMiB)) {
                        ++refused;
                        return;
                    }
            });
            // Input 0 is never taken: the others fill the bound and wait, until the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            lanes.end();
        }
        EXPECT_GE(refused.load(), 4);
    }

} // namespace
} // namespace velmora::test
