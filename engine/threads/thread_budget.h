#pragma once

#include <atomic>

namespace velmora {

// The processors this process may run on (its CPU affinity, as a container or taskset sets
// it), at least 1.
unsigned usableProcessors();

class ThreadBudget;

// Threads taken from a budget, given back when it goes: held for as long as they run.
class ThreadGrant
{
public:
    ThreadGrant() = default;
    ThreadGrant(ThreadGrant&& other) noexcept;
    ThreadGrant& operator=(ThreadGrant&& other) noexcept;
    ~ThreadGrant();

    unsigned count() const { return m_count; }
    explicit operator bool() const { return m_count > 0; }
    // Gives `count` of them back now, for threads that will not be started after all.
    void giveBack(unsigned count);

private:
    friend class ThreadBudget;
    ThreadGrant(ThreadBudget* budget, unsigned count) : m_budget(budget), m_count(count) { }

    ThreadBudget* m_budget = nullptr;
    unsigned m_count = 0;
};

// The threads one run may start besides its own, resolved once from what the run asks for and
// shared by everything that starts one: the inputs worked on ahead, an output's shared bands and
// levels, the histogram's pieces, the hashing of a pyramid's source and of a manifest. Each takes
// its threads before starting them and gives them back once they have ended, so that however the
// work falls the run never has more at once. Whoever finds none left does its work on its own
// thread: what a run makes never depends on how many threads it had.
class ThreadBudget
{
public:
    // `asked` as a run's setting gives it: 0 for every processor the process may use. A run on
    // one thread starts none; a run on n > 1 up to n besides its own, which, while inputs are
    // worked on ahead, only hands their steps out in their order.
    explicit ThreadBudget(unsigned asked);
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // The threads the run works on, its own included, as resolved: at least 1.
    unsigned threads() const { return m_threads; }
    // Up to `wanted` threads, as many as are left; none when none is.
    ThreadGrant take(unsigned wanted = 1);
    // How many are left now: another thread may take them at any moment.
    unsigned left() const { return m_left.load(std::memory_order_relaxed); }

    // A budget of one thread, which grants none: for work given no budget of its own.
    static ThreadBudget& alone();

private:
    friend class ThreadGrant;
    void giveBack(unsigned count);

    unsigned m_threads;
    std::atomic<unsigned> m_left;
};

} // namespace velmora
