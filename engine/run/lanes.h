#pragma once

#include "engine/threads/thread_budget.h"
#include "engine/working_state.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace velmora {

// The inputs of a run worked on by a pool of threads, each input on one lane, while the thread
// that owns the run takes every lane's steps in the inputs' order and does them (Lane, in
// working_state.h). Threads take the inputs in order, so the one whose turn it is always has a
// thread; the others keep their steps, up to a bound for all lanes together, and wait for room
// beyond it. The input whose turn it is never waits for the others: it may keep a quarter of
// the bound besides, so the owner's work and its own overlap.
class InputLanes
{
public:
    // Works input `index` through on `lane`, on one of the pool's threads.
    using Work = std::function<void(std::size_t index, Lane& lane)>;

    // Starts the threads `threads` holds (fewer for fewer inputs, the rest given back at once)
    // over inputs 0 … inputs - 1, and gives them back once they have ended.
    InputLanes(std::size_t inputs, ThreadGrant threads, std::size_t bound, const StopRequest* stop, Work work);
    // Gives up every input not taken to its end and waits for the threads.
    ~InputLanes();
    InputLanes(const InputLanes&) = delete;
    InputLanes& operator=(const InputLanes&) = delete;

    // The steps input `index` has kept since the last call, in order, waiting for one or for the
    // input's end; `over` once its work has ended and every step was taken. Inputs are taken in
    // order: calling it makes `index` the input whose turn it is.
    struct Taken
    {
        std::vector<Lane::Step> steps;
        bool over = false;
    };
    Taken take(std::size_t index);
    // The rest of input `index` is dropped: what it keeps from now on is let go, and its work is
    // told to end (Lane::givenUp).
    void giveUp(std::size_t index);
    // No input after the one in hand will be taken: every lane gives up.
    void end();

    // The most the lanes kept at once, in bytes of their steps: for the tests of the bound.
    std::size_t mostKept() const;

private:
    class Slot;
    void run();

    std::size_t m_inputs;
    std::size_t m_bound;
    const StopRequest* m_stop;
    Work m_work;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Slot>> m_slots; // by input; made when a thread takes it
    std::size_t m_next = 0;                     // the next input a thread takes
    std::size_t m_turn = 0;                     // the input whose steps are being taken
    std::size_t m_kept = 0, m_mostKept = 0;     // bytes of the steps kept by every lane
    bool m_ended = false;
    bool m_ownerWaiting = false;         // in take(), for the lane whose turn it is
    int m_waitingForRoom = 0;            // lanes in later(), for the others to take their steps
    ThreadGrant m_seats;                 // given back after m_threads have ended
    std::vector<std::jthread> m_threads; // last: they start once every member they use is there
};

// The messages of an input on a lane: each is shown in its turn by the run's own port.
class LaneMessages : public MessagePort
{
public:
    explicit LaneMessages(Lane& lane) : m_lane(lane) { }
    using MessagePort::show;
    void show(MessageId id, std::string_view caption, Owner owner, std::string_view detail) override;

private:
    Lane& m_lane;
};

// The record of an input on a lane: each call is made in its turn on the run's own record.
class LaneRecord : public RecordPort
{
public:
    explicit LaneRecord(Lane& lane) : m_lane(lane) { }
    void inputStarted(const std::string& path, std::uint64_t number) override;
    void inputRead(FilePort& files, const FileHandle& file, std::span<const std::uint8_t> held,
                   std::uint64_t size) override;
    void inputEnded(const ShownMessage* failure) override;
    void outputWritten(const std::string& path, std::span<const std::uint8_t> data) override;
    void outputPiece(std::span<const std::uint8_t> data, bool first) override;
    void outputWrittenInPieces(const std::string& path) override;
    void outputSkipped(const std::string& path) override;
    void outputFailed(const std::string& path, bool refused, const ShownMessage& why) override;

private:
    Lane& m_lane;
};

} // namespace velmora
