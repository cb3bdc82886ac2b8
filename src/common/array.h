// One-based, first-index-fastest arrays of rank 1 to 3 with owning storage.
//
// Formulas index arrays as (i), (i, j) or (i, j, k) starting from 1, the way the
// model's documentation writes them; the element (i, j, k) lives at offset
// (i-1) + n1*((j-1) + n2*(k-1)).  Bounds are checked when NDEBUG is not defined.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace common {

// Allocator whose value-less construction default-initialises: a vector of floats
// resized with it leaves the new elements unset instead of writing zeros over them.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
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
    explicit Array(Extents... extents) {
        resize(extents...);
    }

    template <class... Extents>
    Array(ForOverwrite, Extents... extents) {
        resize_for_overwrite(extents...);
    }

    // Gives the array new storage of the given extents, every element value-initialised.
    template <class... Extents>
    void resize(Extents... extents) {
        set_extents(extents...);
        data_.assign(count(), T{});
        allocated_ = true;
    }

    // As resize, but the elements are left unset: for storage the caller overwrites whole.
    template <class... Extents>
    void resize_for_overwrite(Extents... extents) {
        set_extents(extents...);
        data_.clear();
        data_.resize(count());
        allocated_ = true;
    }

private:
    template <class... Extents>
    void set_extents(Extents... extents) {
        static_assert(sizeof...(Extents) == Rank, "one extent per dimension");
        std::array<std::ptrdiff_t, Rank> e{static_cast<std::ptrdiff_t>(extents)...};
        for (std::ptrdiff_t& n : e) n = std::max<std::ptrdiff_t>(n, 0);
        extent_ = e;
    }
    std::size_t count() const {
        std::size_t total = 1;
        for (int d = 0; d < Rank; ++d) total *= static_cast<std::size_t>(extent_[static_cast<std::size_t>(d)]);
        return total;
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

    std::vector<T, DefaultInitAllocator<T>> data_;
    std::array<std::ptrdiff_t, Rank> extent_{};
    bool allocated_ = false;
};

template <class T> using Array1 = Array<T, 1>;
template <class T> using Array2 = Array<T, 2>;
template <class T> using Array3 = Array<T, 3>;

}  // namespace common
