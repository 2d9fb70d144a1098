#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qx5 {

/// Lets at most a given number of threads through at once; the others sleep until one leaves.
///
/// Unlike the standard semaphore, whose waiters first spin and yield their core again and again, a thread that finds
/// no place here goes to sleep at once: where many more threads wait than there are cores, the spinning ones took the
/// cores from the threads that would have given a place up.
class TurnGate {
public:
    explicit TurnGate(std::size_t places) : free_(places == 0 ? 1 : places) {}
    TurnGate(const TurnGate&) = delete;
    TurnGate& operator=(const TurnGate&) = delete;

    /// A place, held until it is destroyed.
    class Turn {
    public:
        explicit Turn(TurnGate& gate) : gate_(gate) { gate_.Enter(); }
        ~Turn() { gate_.Leave(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        TurnGate& gate_;
    };

private:
    void Enter() {
        std::unique_lock lock(mutex_);
        placeFreed_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    void Leave() {
        {
            const std::scoped_lock lock(mutex_);
            ++free_;
        }
        placeFreed_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable placeFreed_;
    std::size_t free_;
};

} // namespace qx5
