// One-based, first-index-fastest arrays of rank 1 to 3 with owning storage.
//
// Formulas index arrays as (i), (i, j) or (i, j, k) starting from 1, the way the
// model's documentation writes them; the element (i, j, k) lives at offset
// (i-1) + n1*((j-1) + n2*(k-1)).  Bounds are checked when NDEBUG is not defined.
//
// Storage is created without a status: when it cannot be had (its size does not fit
// the address range, or the system refuses it), the process ends with status 127 after
// flushing what was written and one diagnostic naming the extents and the byte count
// (process_end.h).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/process_end.h"

namespace common {

// Allocator of the arrays' storage.  Value-less construction default-initialises: a
// vector of floats resized with it leaves the new elements unset instead of writing
// zeros over them.
// Subtle: the storage comes from malloc, not operator new.  A failed operator new ends the
// process naming the bytes alone (and under AddressSanitizer it is a sanitizer error
// whatever the options); a null from malloc comes back to the array as std::bad_alloc,
// and the array names its extents as well.
template <class T>
struct ArrayAllocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "malloc's alignment must suit the values");
    using value_type = T;

    ArrayAllocator() = default;
    template <class U>
    ArrayAllocator(const ArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        void* p = std::malloc(n == 0 ? 1 : n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const ArrayAllocator&, const ArrayAllocator&) noexcept { return true; }
};

// Tag for storage that the caller fills completely before reading it (a record read
// straight into a field): the elements start unset, which spares a pass over memory.
struct ForOverwrite {};
inline constexpr ForOverwrite for_overwrite{};

template <class T, int Rank>
class Array {
    static_assert(Rank >= 1 && Rank <= 3, "Array supports ranks 1 to 3");

public:
    Array() { extent_.fill(0); }

    template <class... Extents>
        requires(std::is_integral_v<Extents> && ...)
    explicit Array(Extents... extents) {
        resize(extents...);
    }

    template <class... Extents>
    Array(ForOverwrite, Extents... extents) {
        resize_for_overwrite(extents...);
    }

    Array(const Array& other) : extent_(other.extent_), allocated_(other.allocated_) {
        try {
            data_ = other.data_;
        } catch (const std::bad_alloc&) {
            end_out_of_memory(byte_count());
        }
    }
    Array& operator=(const Array& other) {
        if (this != &other) *this = Array(other);
        return *this;
    }
    Array(Array&&) noexcept = default;
    Array& operator=(Array&&) noexcept = default;

    // Gives the array new storage of the given extents, every element value-initialised.
    template <class... Extents>
    void resize(Extents... extents) {
        set_extents(extents...);
        allocate(true);
    }

    // As resize, but the elements are left unset: for storage the caller overwrites whole.
    template <class... Extents>
    void resize_for_overwrite(Extents... extents) {
        set_extents(extents...);
        allocate(false);
    }

private:
    template <class... Extents>
    void set_extents(Extents... extents) {
        static_assert(sizeof...(Extents) == Rank, "one extent per dimension");
        std::array<std::ptrdiff_t, Rank> e{static_cast<std::ptrdiff_t>(extents)...};
        for (std::ptrdiff_t& n : e) n = std::max<std::ptrdiff_t>(n, 0);
        extent_ = e;
    }

    // The storage's size in bytes, empty when it does not fit a std::size_t.
    // Subtle: a zero extent makes the array empty, however large the others are.
    std::optional<std::size_t> byte_count() const {
        if (std::find(extent_.begin(), extent_.end(), 0) != extent_.end()) return 0;
        std::size_t total = sizeof(T);
        for (const std::ptrdiff_t n : extent_) {
            const auto factor = static_cast<std::size_t>(n);
            if (total > std::numeric_limits<std::size_t>::max() / factor) return std::nullopt;
            total *= factor;
        }
        return total;
    }

    // Storage for the extents set, value-initialised or left unset.
    void allocate(bool value_initialise) {
        const std::optional<std::size_t> bytes = byte_count();
        if (!bytes || *bytes / sizeof(T) > data_.max_size()) end_out_of_memory(bytes);
        const std::size_t count = *bytes / sizeof(T);
        try {
            if (value_initialise) {
                data_.assign(count, T{});
            } else {
                data_.clear();
                data_.resize(count);
            }
        } catch (const std::bad_alloc&) {
            end_out_of_memory(bytes);
        }
        allocated_ = true;
    }

    [[noreturn]] void end_out_of_memory(std::optional<std::size_t> bytes) const {
        fail_array_allocation(extent_, sizeof(T), bytes);
    }

public:

    // Releases the storage: the array has no elements and counts as not allocated.
    void release() {
        data_.clear();
        data_.shrink_to_fit();
        extent_.fill(0);
        allocated_ = false;
    }

    bool allocated() const { return allocated_; }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(data_.size()); }
    bool empty() const { return data_.empty(); }
    std::ptrdiff_t extent(int dim) const { return extent_[static_cast<std::size_t>(dim - 1)]; }

    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    std::span<T> span() { return {data_.data(), data_.size()}; }
    std::span<const T> span() const { return {data_.data(), data_.size()}; }
    auto begin() { return data_.begin(); }
    auto end() { return data_.end(); }
    auto begin() const { return data_.begin(); }
    auto end() const { return data_.end(); }

    void fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }

    T& operator()(std::ptrdiff_t i) requires(Rank == 1) { return data_[index(i)]; }
    const T& operator()(std::ptrdiff_t i) const requires(Rank == 1) { return data_[index(i)]; }
    T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) requires(Rank == 2) { return data_[index(i, j)]; }
    const T& operator()(std::ptrdiff_t i, std::ptrdiff_t j) const requires(Rank == 2) {
        return data_[index(i, j)];
    }
    T& operator()(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t k) requires(Rank == 3) {
        return data_[index(i, j, k)];
    }
    const T& operator()(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t k) const requires(Rank == 3) {
        return data_[index(i, j, k)];
    }

private:
    std::size_t index(std::ptrdiff_t i) const {
        assert(i >= 1 && i <= extent_[0]);
        return static_cast<std::size_t>(i - 1);
    }
    std::size_t index(std::ptrdiff_t i, std::ptrdiff_t j) const {
        assert(i >= 1 && i <= extent_[0] && j >= 1 && j <= extent_[1]);
        return static_cast<std::size_t>((i - 1) + extent_[0] * (j - 1));
    }
    std::size_t index(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t k) const {
        assert(i >= 1 && i <= extent_[0] && j >= 1 && j <= extent_[1] && k >= 1 && k <= extent_[2]);
        return static_cast<std::size_t>((i - 1) + extent_[0] * ((j - 1) + extent_[1] * (k - 1)));
    }

    std::vector<T, ArrayAllocator<T>> data_;
    std::array<std::ptrdiff_t, Rank> extent_{};
    bool allocated_ = false;
};

template <class T> using Array1 = Array<T, 1>;
template <class T> using Array2 = Array<T, 2>;
template <class T> using Array3 = Array<T, 3>;

}  // namespace common
