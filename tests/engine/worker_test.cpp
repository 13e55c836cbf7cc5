#include "engine/threads/worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

    using ::testing::ElementsAre;

    // Jobs run on a thread other than the caller's, in the order posted, and wait() returns only
    // once all have run, with what they wrote visible to the caller without a lock of its own.
    TEST(WorkerTest, RunsJobsInOrderOnItsThreadAndWaitSeesTheirWork)
    {
        ThreadBudget budget(2);
        Worker worker(budget.take());
        std::vector<int> order;
        std::thread::id ranOn;
        for (int i = 0; i < 3; ++i)
            worker.post([&order, &ranOn, i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a wait() too early shows
                order.push_back(i);
                ranOn = std::this_thread::get_id();
            });
        worker.wait();
        EXPECT_THAT(order, ElementsAre(0, 1, 2));
        EXPECT_NE(ranOn, std::this_thread::get_id());
        worker.wait(); // nothing posted: returns at once
    }

    // The shape the histogram uses, many times over: each half of the work on its own thread,
    // joined by wait(). A lost wake-up hangs here; a wait() that returns early loses a count.
    TEST(WorkerTest, PostAndWaitRoundsNeverLoseAJob)
    {
        ThreadBudget budget(2);
        Worker worker(budget.take());
        long mine = 0, theirs = 0;
        for (int round = 0; round < 5000; ++round) {
            worker.post([&theirs] { ++theirs; });
            ++mine;
            worker.wait();
            ASSERT_EQ(theirs, mine);
        }
    }

    TEST(WorkerTest, EndingRunsWhatIsStillPosted)
    {
        int ran = 0;
        {
            ThreadBudget budget(2);
            Worker worker(budget.take());
            for (int i = 0; i < 5; ++i)
                worker.post([&ran] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++ran;
                });
        }
        EXPECT_EQ(ran, 5);
    }

    // A run's budget: one thread asked for grants none; n grant up to n besides the asking one,
    // whoever asks, and what has ended is there to take again.
    TEST(ThreadBudgetTest, GrantsNoMoreThanItHasAtOnce)
    {
        EXPECT_FALSE(ThreadBudget(1).take(4));
        EXPECT_FALSE(ThreadBudget::alone().take());
        EXPECT_EQ(ThreadBudget(0).threads(), usableProcessors());

        ThreadBudget budget(3);
        ThreadGrant two = budget.take(2);
        EXPECT_EQ(two.count(), 2u);
        {
            const std::unique_ptr<Worker> worker = Worker::start(budget);
            ASSERT_TRUE(worker);
            EXPECT_FALSE(Worker::start(budget)); // all three are taken
            EXPECT_FALSE(budget.take(5));
        }
        EXPECT_EQ(budget.left(), 1u); // the worker's came back when it ended
        two.giveBack(1);
        ThreadGrant moved = std::move(two);
        EXPECT_EQ(moved.count(), 1u);
        EXPECT_EQ(budget.take(5).count(), 2u); // and went back again, the grant unused
        moved = ThreadGrant();
        EXPECT_EQ(budget.left(), 3u);
    }

} // namespace
} // namespace velmora::test
