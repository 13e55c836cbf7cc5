/*
 * Runs posted jobs in order on one thread of its own. post() queues under the mutex and wakes
 * run(), wait() sleeps until nothing is queued or running, and the destructor has run() drain the
 * queue before it returns.
 */
#include "engine/worker.h"

#include <utility>

namespace velmora {

Worker::Worker() : m_thread([this] { run(); }) { }

Worker::~Worker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_posted.notify_one();
    // m_thread, declared last, is joined first, before the members it uses go.
}

void Worker::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_one();
}

void Worker::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

void Worker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, with nothing left to run
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set before the lock is released: with the last job taken the queue is already empty, and
        // wait() would otherwise return mid-job.
        m_running = true;
        lock.unlock();
        [&]() noexcept { job(); }();
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_done.notify_all();
    }
}

} // namespace velmora
