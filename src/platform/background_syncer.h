#pragma once

#include "platform/file_descriptor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qx5 {

/// Syncs large files while they are still being written, on a thread of its own, so that the sync that counts, once
/// a file is whole, finds little left for the disk to do. It is only a head start: nobody waits for it, and a sync
/// that fails or never runs costs time, never data, because the writer's own sync still follows and reports.
///
/// The syncer keeps a descriptor of its own for each file, opened anew rather than duplicated: a descriptor that its
/// writer closes and the system hands out again is never synced by mistake, and a write error that one of our
/// syncs meets is still reported to the writer's own sync (the kernel tells each opened file of it once).
/// For any thread.
class BackgroundSyncer {
public:
    /// How one file is synced; the default is `fdatasync`. A test puts a seam of its own here.
    using SyncCall = std::function<void(int fd)>;

    explicit BackgroundSyncer(SyncCall sync = {});
    /// Drops the syncs not begun and waits for the one running.
    ~BackgroundSyncer();
    BackgroundSyncer(const BackgroundSyncer&) = delete;
    BackgroundSyncer& operator=(const BackgroundSyncer&) = delete;

private:
    struct Target;

public:
    /// One file's standing with the syncer. Letting it go (or destroying it) withdraws the file: a sync asked for
    /// and not begun is dropped, and one that is running ends on the syncer's descriptor without holding up the
    /// writer. It must not outlive its syncer.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        ~Claim() { Release(); }

        explicit operator bool() const { return target_ != nullptr; }
        /// Asks for a sync of what the file holds by now; a sync already asked for and not begun covers it.
        void Request();
        void Release();

    private:
        friend class BackgroundSyncer;
        Claim(BackgroundSyncer& syncer, std::shared_ptr<Target> target);

        BackgroundSyncer* syncer_ = nullptr;
        std::shared_ptr<Target> target_;
    };

    /// A claim on the file open at `fd`, which stays the writer's. Empty when the file cannot be opened again:
    /// it then goes without a head start.
    Claim Take(int fd);

private:
    void Request(const std::shared_ptr<Target>& target);
    void Withdraw(const std::shared_ptr<Target>& target);
    void Run(const std::stop_token& stop);

    SyncCall sync_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::shared_ptr<Target>> waiting_; ///< files whose sync was asked for and has not begun
    std::jthread thread_;                         ///< last: it stops and joins before the rest goes
};

/// The program's syncer, or null where none was registered (files then go without a head start).
BackgroundSyncer* BackgroundSyncs();

} // namespace qx5
