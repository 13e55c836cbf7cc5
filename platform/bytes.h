#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace velmora {

// vector::resize() value-initialises, which for bytes means a memset over the whole buffer: a
// second pass over memory that every output and every input overwrites anyway. This allocator
// default-initialises instead, so growing a buffer leaves its new bytes as they come.
//
// Large buffers (whole inputs and outputs) come in 2 MiB pages where the system offers them:
// the first touch of every 4 KiB page costs a fault, and for a 16 MiB input those faults take
// longer than the work itself.
template <class T> struct DefaultInitAllocator : std::allocator<T>
{
    using std::allocator<T>::allocator;

    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kHugeFrom = 2 * kHugePage;

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kHugeFrom)
            return std::allocator<T>::allocate(n);
        void* p = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
        if (p == nullptr)
            throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE); // only advice: without it the buffer works the same
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) < kHugeFrom)
            std::allocator<T>::deallocate(p, n);
        else
            std::free(p);
    }
    template <class U> struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// For memory that is touched all over as soon as it is made, a counting table or a read buffer:
// it comes from the kernel whole, in one call, where a first touch of each 4 KiB page would
// cost a fault of its own, and for a table of a quarter megabyte those faults outlast the
// counting of a small input. Each allocation is a mapping of its own: for a few long-lived
// blocks, not for many small ones.
template <class T> struct PrefaultedAllocator
{
    using value_type = T;

    PrefaultedAllocator() = default;
    template <class U> PrefaultedAllocator(const PrefaultedAllocator<U>&) noexcept { }

    T* allocate(std::size_t n)
    {
        void* p =
            ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { ::munmap(p, n * sizeof(T)); }

    template <class U> bool operator==(const PrefaultedAllocator<U>&) const noexcept { return true; }
};

template <class T> using PrefaultedVector = std::vector<T, PrefaultedAllocator<T>>;

} // namespace velmora
