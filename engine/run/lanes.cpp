/*
 * Spreads a run's inputs over pool threads while the owner's thread collects their side effects in
 * input order. Each thread claims the next index in run(), makes its Slot and calls the work,
 * which queues steps through later(); the owner drains them with take(), input after input, and
 * gets them to do itself. LaneMessages and LaneRecord turn port calls into such steps, copying the
 * arguments because the caller's may be gone when the step is done. One mutex and one condition
 * variable serve all lanes, and the byte counts kept under them hold back lanes that run too far
 * ahead.
 */
#include "engine/run/lanes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <unistd.h>

namespace velmora {

namespace {
    // What a step costs besides its data: the function and its place in the queue.
    constexpr std::size_t kStepCost = 64;
    // Waits are short, so a stop is heard however the notices fall.
    constexpr auto kPatience = std::chrono::milliseconds(20);
} // namespace

class InputLanes::Slot : public Lane
{
public:
    Slot(InputLanes& lanes, std::size_t index) : m_lanes(lanes), m_index(index) { }

    // Queues a step for the owner, blocking the lane's thread while there is no room. False means
    // the input was given up and the step was dropped, which is looked at again after every wait.
    bool later(Step step, std::size_t bytes) override
    {
        const std::size_t cost = bytes + kStepCost;
        std::unique_lock lock(m_lanes.m_lock);
        for (;;) {
            if (m_givenUp.load(std::memory_order_relaxed))
                return false;
            // Once a stop is requested the step is kept even beyond the bound, so the work isn't
            // held here and can go on to its own end.
            const bool stopping = m_lanes.m_stop != nullptr && m_lanes.m_stop->requested();
            const bool turn = m_lanes.m_turn == m_index;
            // With a bound of 4096, the lane in turn may hold 1024 bytes of its own whatever the
            // others hold, while another lane waits if the total would pass 4096. A 1000-byte step
            // costs 1064, so the lane in turn keeps it only when its queue is empty.
            const bool room = turn ? m_kept + cost <= m_lanes.m_bound / 4 || m_steps.empty()
                                   : m_lanes.m_kept + cost <= m_lanes.m_bound;
            // An empty lane may always keep one step, however large: it could not go on otherwise.
            if (room || stopping || (!turn && m_lanes.m_kept == 0))
                break;
            ++m_lanes.m_waitingForRoom;
            m_lanes.m_changed.wait_for(lock, kPatience);
            --m_lanes.m_waitingForRoom;
        }
        m_steps.push_back({ std::move(step), cost });
        m_kept += cost;
        m_lanes.m_kept += cost;
        m_lanes.m_mostKept = std::max(m_lanes.m_mostKept, m_lanes.m_kept);
        // Waking costs a system call a step: only the owner waiting for this lane is woken.
        if (m_lanes.m_ownerWaiting && m_lanes.m_turn == m_index)
            m_lanes.m_changed.notify_all();
        return true;
    }

    bool givenUp() const override { return m_givenUp.load(std::memory_order_relaxed); }

    // The cost is stored with the step so that take() subtracts exactly what later() added.
    struct Kept
    {
        Step step;
        std::size_t cost;
    };

    // Under the lanes' lock, as every member below.
    std::deque<Kept> m_steps;
    std::size_t m_kept = 0;
    bool m_over = false; // the work has ended
    // Atomic because givenUp() reads it without the lock, from the middle of the work.
    std::atomic<bool> m_givenUp{ false };

private:
    InputLanes& m_lanes;
    std::size_t m_index;
};

InputLanes::InputLanes(std::size_t inputs, ThreadGrant threads, std::size_t bound, const StopRequest* stop, Work work)
    : m_inputs(inputs)
    , m_bound(bound)
    , m_stop(stop)
    , m_work(std::move(work))
    , m_slots(inputs)
    , m_seats(std::move(threads))
{
    // With 8 threads granted and 3 inputs, 3 start and 5 seats go back.
    const std::size_t count = std::min<std::size_t>(m_seats.count(), inputs);
    m_seats.giveBack(m_seats.count() - unsigned(count));
    m_threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t)
        m_threads.emplace_back([this] { run(); });
}

InputLanes::~InputLanes()
{
    // Must come before the joins: it frees lanes waiting for room and keeps threads from claiming
    // further inputs.
    end();
    for (std::jthread& thread : m_threads)
        thread.join();
}

void InputLanes::run()
{
    for (;;) {
        Slot* slot = nullptr;
        std::size_t index = 0;
        {
            const std::lock_guard lock(m_lock);
            if (m_ended || m_next >= m_inputs)
                return;
            index = m_next++;
            m_slots[index] = std::make_unique<Slot>(*this, index);
            slot = m_slots[index].get();
        }
        // Called without the lock, which later() takes itself.
        m_work(index, *slot);
        const std::lock_guard lock(m_lock);
        slot->m_over = true;
        m_changed.notify_all();
    }
}

// Must not be called again for an index once `over` was returned: its slot is gone and is never
// made again, so the wait would not end.
InputLanes::Taken InputLanes::take(std::size_t index)
{
    Taken taken;
    std::unique_lock lock(m_lock);
    if (m_turn != index) {
        m_turn = index;
        m_changed.notify_all(); // a lane waiting for room may have its turn now
    }
    for (;;) {
        Slot* slot = m_slots[index].get();
        if (slot != nullptr && (!slot->m_steps.empty() || slot->m_over)) {
            taken.steps.reserve(slot->m_steps.size());
            for (Slot::Kept& kept : slot->m_steps) {
                taken.steps.push_back(std::move(kept.step));
                // Room is freed when steps are handed over, before the owner has done them.
                m_kept -= kept.cost;
            }
            slot->m_steps.clear();
            slot->m_kept = 0;
            // The last steps and `over` can arrive together, so the caller has steps to do even
            // when this is true.
            taken.over = slot->m_over;
            if (taken.over)
                m_slots[index].reset();
            // Lanes waiting for room wake once there is room for many steps, not at every one.
            if (m_waitingForRoom > 0 && m_kept <= m_bound / 2)
                m_changed.notify_all();
            return taken;
        }
        m_ownerWaiting = true;
        m_changed.wait_for(lock, kPatience);
        m_ownerWaiting = false;
    }
}

// Does nothing for an input no thread has claimed yet. Steps already queued stay, and stay
// counted, until take() collects them.
void InputLanes::giveUp(std::size_t index)
{
    const std::lock_guard lock(m_lock);
    if (Slot* slot = m_slots[index].get()) {
        slot->m_givenUp = true;
        m_changed.notify_all();
    }
}

void InputLanes::end()
{
    const std::lock_guard lock(m_lock);
    m_ended = true;
    for (const std::unique_ptr<Slot>& slot : m_slots)
        if (slot)
            slot->m_givenUp = true;
    m_changed.notify_all();
}

std::size_t InputLanes::mostKept() const
{
    const std::lock_guard lock(m_lock);
    return m_mostKept;
}

void LaneMessages::show(MessageId id, std::string_view caption, Owner owner, std::string_view detail)
{
    m_lane.later(
        [id, caption = std::string(caption), owner, detail = std::string(detail)](RunContext& run) {
            ++run.messagesShown;
            run.messages.show(id, caption, owner, detail);
            return true;
        },
        caption.size() + detail.size());
}

void LaneRecord::inputStarted(const std::string& path, std::uint64_t number)
{
    m_lane.later([path, number](RunContext& run) {
        run.record->inputStarted(path, number);
        return true;
    });
}

void LaneRecord::inputRead(FilePort& files, const FileHandle& file, std::span<const std::uint8_t> held,
                           std::uint64_t size)
{
    // The record may read the rest of the input in its turn, when the lane is done with it: it
    // gets a descriptor of its own.
    auto own = std::make_shared<FileHandle>(::dup(file.fd()));
    // `files` is held by reference and must outlive the step; the bytes in `held` are copied and
    // charged to the lane.
    m_lane.later(
        [&files, own, bytes = Bytes(held.begin(), held.end()), size](RunContext& run) {
            run.record->inputRead(files, *own, bytes, size);
            return true;
        },
        held.size());
}

void LaneRecord::inputEnded(const ShownMessage* failure)
{
    // A null failure travels as an empty optional and is turned back into null for the record.
    m_lane.later([failure = failure ? std::optional<ShownMessage>(*failure) : std::nullopt](RunContext& run) {
        run.record->inputEnded(failure ? &*failure : nullptr);
        return true;
    });
}

void LaneRecord::outputWritten(const std::string& path, std::span<const std::uint8_t> data)
{
    m_lane.later(
        [path, bytes = Bytes(data.begin(), data.end())](RunContext& run) {
            run.record->outputWritten(path, bytes);
            return true;
        },
        data.size());
}

void LaneRecord::outputPiece(std::span<const std::uint8_t> data, bool first)
{
    // Pieces reach the record in the order written, since a lane's queue is first in, first out.
    m_lane.later(
        [bytes = Bytes(data.begin(), data.end()), first](RunContext& run) {
            run.record->outputPiece(bytes, first);
            return true;
        },
        data.size());
}

void LaneRecord::outputWrittenInPieces(const std::string& path)
{
    m_lane.later([path](RunContext& run) {
        run.record->outputWrittenInPieces(path);
        return true;
    });
}

void LaneRecord::outputSkipped(const std::string& path)
{
    m_lane.later([path](RunContext& run) {
        run.record->outputSkipped(path);
        return true;
    });
}

void LaneRecord::outputFailed(const std::string& path, bool refused, const ShownMessage& why)
{
    m_lane.later([path, refused, why](RunContext& run) {
        run.record->outputFailed(path, refused, why);
        return true;
    });
}

} // namespace velmora
