#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// vector::resize() value-initialises, which for bytes means a memset over the whole buffer: a
// second pass over memory that every output and every input overwrites anyway. This allocator
// default-initialises instead, so growing a buffer leaves its new bytes as they come.
template <class T>
struct DefaultInitAllocator : std::allocator<T>
{
    using std::allocator<T>::allocator;
    template <class U>
    struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

} // namespace velmora
