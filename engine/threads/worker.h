#pragma once

#include "engine/threads/thread_budget.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

// A second thread that runs the jobs posted to it, one after another. It owns every lock between
// the two threads: a job and the code that posts it share only what the job's own types make
// safe to share (an atomic, or data neither writes until wait() returns).
class Worker
{
public:
    // Starts the thread `seat` was granted, and gives it back once the thread has ended; throws
    // std::system_error when the system will not start one.
    explicit Worker(ThreadGrant seat);
    // A worker on a thread of `budget`, or none when the budget has none left or the system will
    // not start one: the caller then does the work itself.
    static std::unique_ptr<Worker> start(ThreadBudget& budget);
    // Runs what is still posted, then ends the thread.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // A job must not throw: an exception that leaves it ends the program.
    void post(std::function<void()> job);
    // Returns once every job posted so far has run; what they wrote is then visible here.
    void wait();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_posted, m_done;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false; // a job taken from the queue has not finished
    bool m_stop = false;
    ThreadGrant m_seat;    // given back after m_thread has ended
    std::jthread m_thread; // last: it starts once every member it uses is there
};

} // namespace velmora
