// The global allocation functions of the program: operator new takes its memory from
// malloc and, when the system refuses it, ends the process with the number of bytes that
// could not be had (process_end.h).  Replacing them is the one way to know that number:
// the new handler that the library's own operator new calls is told nothing.
//
// A sanitizer build keeps the sanitizer's allocation functions and their checks (matched
// new and delete, sizes, alignments); there the new handler and the sanitizer's own report
// stand in.

#include "common/process_end.h"

#if QV_REPLACES_ALLOCATION_FUNCTIONS

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// posix_memalign takes no alignment below a pointer's.
std::size_t memalign_alignment(std::align_val_t alignment) noexcept {
    const auto align = static_cast<std::size_t>(alignment);
    return align < sizeof(void*) ? sizeof(void*) : align;
}

// The non-throwing forms hand back null, as their callers expect (a temporary buffer
// that a sort can do without): nothing ends there.
void* try_allocate(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }

void* try_allocate_aligned(std::size_t bytes, std::align_val_t alignment) noexcept {
    void* p = nullptr;
    return ::posix_memalign(&p, memalign_alignment(alignment), bytes == 0 ? 1 : bytes) == 0 ? p : nullptr;
}

// The throwing forms: a handler that the program set may free memory and let the
// allocation try again; without one, the process ends naming the bytes.
template <class TryOnce>
void* allocate_or_end(std::size_t bytes, TryOnce try_once) {
    for (;;) {
        if (void* p = try_once()) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) common::fail_allocation_of(bytes);
        handler();
    }
}

void* allocate(std::size_t bytes) {
    return allocate_or_end(bytes, [bytes] { return try_allocate(bytes); });
}

void* allocate_aligned(std::size_t bytes, std::align_val_t alignment) {
    return allocate_or_end(bytes, [bytes, alignment] { return try_allocate_aligned(bytes, alignment); });
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) { return allocate_aligned(bytes, alignment); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return allocate_aligned(bytes, alignment); }

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return try_allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return try_allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return try_allocate_aligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return try_allocate_aligned(bytes, alignment);
}

// Every form gives its memory back to free, aligned ones included (posix_memalign).
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif
