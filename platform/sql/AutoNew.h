// A reference that makes its object on first use: reading it while it is
// empty first creates a new default object and keeps it. Assigning a new
// object releases the one held before.
#pragma once

#include <memory>

namespace orv {

template <class T> class AutoNew {
public:
    T &operator*() { return get(); }
    T *operator->() { return &get(); }
    T &get()
    {
        if (!p_)
            p_ = std::make_unique<T>();
        return *p_;
    }
    // Replaces the object held (which is released) by `next`.
    void reset(std::unique_ptr<T> next) { p_ = std::move(next); }

private:
    std::unique_ptr<T> p_;
};

} // namespace orv
