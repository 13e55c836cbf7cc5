#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora {

// A second thread that runs the jobs posted to it, one after another. It owns every lock between
// the two threads: a job and the code that posts it share only what the job's own types make
// safe to share (an atomic, or data neither writes until wait() returns).
// The processors this process may run on (its CPU affinity, as a container or taskset sets
// it), at least 1.
unsigned usableProcessors();

class Worker
{
public:
    // Starts the thread; throws std::system_error when the system will not start one.
    Worker();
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
    std::jthread m_thread; // last: it starts once every member it uses is there
};

} // namespace velmora
