#pragma once

#include "platform/ansi_string.h"
#include "platform/path.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

namespace qx5 {

/// A queue of items, oldest first, that threads share.
template <typename Item>
class TQueue {
public:
    using Predicate = std::function<bool(const Item&)>;

    virtual ~TQueue() = default;

    void Put(Item item) {
        const std::lock_guard lock(mutex_);
        Append(item);
    }

    /// Takes the oldest item.
    std::optional<Item> Get() {
        const std::lock_guard lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        BeforeRemovingOldest();
        std::optional<Item> oldest(std::move(items_.front()));
        items_.pop_front();
        return oldest;
    }

    std::optional<Item> Peek() const {
        return Find([](const Item&) { return true; });
    }

    /// The oldest item that `matches`.
    std::optional<Item> Find(const Predicate& matches) const {
        const std::lock_guard lock(mutex_);
        const auto found = std::ranges::find_if(items_, matches);
        return found == items_.end() ? std::nullopt : std::optional(*found);
    }

    std::size_t Count() const {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }

protected:
    /// Called under the lock. When they throw, the queue stays as it was.
    virtual void BeforeAppending(const Item&) {}
    virtual void BeforeRemovingOldest() {}

    void Append(Item& item) {
        BeforeAppending(item);
        items_.push_back(std::move(item));
    }

    mutable std::mutex mutex_;
    std::deque<Item> items_;
};

/// A queue with a list of items that wait, in memory only and newest first, to be let in.
template <typename Item>
class THoldQueue : public TQueue<Item> {
public:
    using typename TQueue<Item>::Predicate;

    void PutOnHold(Item item) {
        const std::lock_guard lock(this->mutex_);
        held_.push_front(std::move(item));
    }

    /// Queues every held item of a group, in the order of the hold list.
    void PushGroupFromHold(const Predicate& sameGroup) {
        const std::lock_guard lock(this->mutex_);
        for (auto item = held_.begin(); (item = std::find_if(item, held_.end(), sameGroup)) != held_.end();) {
            this->Append(*item);
            item = held_.erase(item);
        }
    }

    /// Queues every held item of a group, oldest first.
    void PushGroupFromHoldInArrivalOrder(const Predicate& sameGroup) {
        const std::lock_guard lock(this->mutex_);
        for (auto item = held_.end(); item != held_.begin();) {
            --item;
            if (!sameGroup(*item))
                continue;
            this->Append(*item);
            item = held_.erase(item);
        }
    }

    /// Drops the first held item that `matches`.
    void DeleteFromHold(const Predicate& matches) {
        const std::lock_guard lock(this->mutex_);
        if (const auto found = std::ranges::find_if(held_, matches); found != held_.end())
            held_.erase(found);
    }

private:
    std::list<Item> held_;
};

/// The file of a `TPersistentQueue`: a line for each item. Each change is on disk when its call returns.
/// An empty line keeps the place of an item that is not to outlive the program; it is dropped at the next start.
class QueueFile {
public:
    /// Offers each line to `accept`, and makes the file's folder when it is missing.
    QueueFile(const Path& file, const std::function<bool(AnsiView)>& accept);

    void Append(AnsiView line);
    void RemoveFirst();
    const std::optional<Path>& DamagedFile() const { return damagedFile_; }

private:
    void Rewrite(std::size_t firstLine);

    Path file_;
    std::deque<AnsiString> lines_;
    std::optional<Path> damagedFile_;
};

/// A queue that survives a restart. `Item` has `AnsiString ToFileLine() const` and
/// `static std::optional<Item> FromFileLine(AnsiView)`. A single reader that must not lose an item in a crash peeks,
/// does its work and only then gets.
template <typename Item>
class TPersistentQueue : public THoldQueue<Item> {
public:
    explicit TPersistentQueue(const Path& file) : file_(file, [this](AnsiView line) { return Restore(line); }) {}

    /// Set when the file had lines that are cut or no items: where it was kept. The owner reports that.
    const std::optional<Path>& DamagedFile() const { return file_.DamagedFile(); }

private:
    bool Restore(AnsiView line) {
        std::optional<Item> item = Item::FromFileLine(line);
        if (item)
            this->items_.push_back(std::move(*item));
        return item.has_value();
    }

    void BeforeAppending(const Item& item) override { file_.Append(item.ToFileLine()); }
    void BeforeRemovingOldest() override { file_.RemoveFirst(); }

    QueueFile file_;
};

} // namespace qx5
