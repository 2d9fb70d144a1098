#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace qx5 {

/// Owns the objects behind the accessors (`Settings()`, `SysWatch()` ...). `main`, or a test's fixture, makes one
/// and hands it to each folder's `Register...()` function. Services end in the reverse order of their arrival, so
/// each may use the earlier ones, and itself, until its destructor returns.
class Services {
public:
    Services() = default;
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    /// Makes the one `T` that `Service<T>()` gives from now on.
    template <typename T, typename... Args>
    T& Add(Args&&... args) {
        return Adopt<T>(std::make_unique<T>(std::forward<Args>(args)...));
    }

    /// The same for an object that exists already, such as the implementation of an interface `T`.
    template <typename T>
    T& Adopt(std::unique_ptr<T> service) {
        if (slot<T>.load())
            Fail("registered twice", typeid(T));
        slot<T> = service.get();
        AtEnd([owned = std::shared_ptr<T>(std::move(service))]() mutable {
            owned.reset();
            slot<T> = nullptr;
        });
        return *slot<T>.load();
    }

    /// Runs `action` at the end, before the services that were added earlier go.
    void AtEnd(std::function<void()> action) { endings_.push_back(std::move(action)); }

private:
    template <typename T>
    friend T* FindService();
    template <typename T>
    friend T& Service();

    [[noreturn]] static void Fail(const char* fault, const std::type_info& type);

    template <typename T>
    static inline std::atomic<T*> slot = nullptr;

    std::vector<std::function<void()>> endings_;
};

/// The registered `T`, or null: for a seam that may have nobody in it.
template <typename T>
T* FindService() {
    return Services::slot<T>.load();
}

/// The registered `T`. That there is none is a bug, and throws `std::logic_error`.
template <typename T>
T& Service() {
    T* service = FindService<T>();
    if (!service)
        Services::Fail("not registered", typeid(T));
    return *service;
}

} // namespace qx5
