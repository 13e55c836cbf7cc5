#include "engine/threads/worker.h"

#include <system_error>
#include <utility>

namespace velmora {

Worker::Worker(ThreadGrant seat) : m_seat(std::move(seat)), m_thread([this] { run(); }) { }

std::unique_ptr<Worker> Worker::start(ThreadBudget& budget)
{
    ThreadGrant seat = budget.take();
    if (!seat)
        return nullptr;
    try {
        return std::make_unique<Worker>(std::move(seat));
    } catch (const std::system_error&) {
        return nullptr; // the seat went back with the worker that did not start
    }
}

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
