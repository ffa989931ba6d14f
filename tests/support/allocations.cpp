#include "tests/support/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The counters are the whole program's, as operator new is.
std::atomic<size_t> allocated{0};
std::atomic<size_t> largest{0};

void* counted(size_t size) noexcept {
    allocated += size;
    size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    return std::malloc(size ? size : 1);
}

}  // namespace

size_t allocated_bytes() { return allocated; }

size_t largest_allocation() { return largest; }

void reset_largest_allocation() { largest = 0; }

void* operator new(size_t size) {
    if (void* p = counted(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted(size); }
// The operator new above takes every block from malloc; the compiler cannot
// see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
