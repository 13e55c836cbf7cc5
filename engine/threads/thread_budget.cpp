/*
 * Hands out a run's threads from one atomic count: take() lowers it and returns a ThreadGrant,
 * whose destructor adds back what it still holds, so a budget must outlive its grants.
 */
#include "engine/threads/thread_budget.h"

#include <algorithm>
#include <sched.h>
#include <thread>
#include <utility>

namespace velmora {

unsigned usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // Reached when the affinity mask can't be read; hardware_concurrency() may return 0 for
    // unknown.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

ThreadGrant::ThreadGrant(ThreadGrant&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_count(std::exchange(other.m_count, 0))
{
}

ThreadGrant& ThreadGrant::operator=(ThreadGrant&& other) noexcept
{
    if (this != &other) {
        // What this grant already holds goes back first, or the budget would lose it.
        if (m_budget)
            m_budget->giveBack(m_count);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_count = std::exchange(other.m_count, 0);
    }
    return *this;
}

ThreadGrant::~ThreadGrant()
{
    if (m_budget)
        m_budget->giveBack(m_count);
}

void ThreadGrant::giveBack(unsigned count)
{
    // Holding 3, giveBack(5) returns 3 and leaves the destructor 0.
    count = std::min(count, m_count);
    if (m_budget && count > 0)
        m_budget->giveBack(count);
    m_count -= count;
}

// A budget of one starts with nothing to take, so take() gives an empty grant.
ThreadBudget::ThreadBudget(unsigned asked)
    : m_threads(asked != 0 ? asked : usableProcessors())
    , m_left(m_threads > 1 ? m_threads : 0)
{
}

ThreadGrant ThreadBudget::take(unsigned wanted)
{
    unsigned left = m_left.load(std::memory_order_relaxed);
    unsigned granted = 0;
    // A failed exchange reloads `left`, so the grant is worked out again: 3 left and 5 wanted
    // gives 3.
    do
        granted = std::min(left, wanted);
    while (granted > 0 && !m_left.compare_exchange_weak(left, left - granted, std::memory_order_relaxed));
    return granted > 0 ? ThreadGrant(this, granted) : ThreadGrant();
}

void ThreadBudget::giveBack(unsigned count) { m_left.fetch_add(count, std::memory_order_relaxed); }

ThreadBudget& ThreadBudget::alone()
{
    static ThreadBudget one(1);
    return one;
}

} // namespace velmora
