// The ends of the process that no status catches, below the file layer.
//
// Arrays and tables are created without a status, so an allocation that fails ends the
// process the way a file error does: everything written so far is flushed, one line on
// standard error says what could not be allocated, and the process ends with status 127.
// This part knows nothing of files (the spectral transforms use it and must not depend on
// the file layer): the file layer registers its flush of every unit here once, while the
// process starts.
//
// Linking this part in also replaces the global allocation functions (allocation.cpp):
// a failed operator new anywhere (vectors, strings, unique pointers, static objects made
// before main) ends the same way and names the bytes asked for.  A sanitizer build keeps
// the sanitizer's allocation functions; there a new handler takes a failed operator new
// to this end.  A terminate handler, set before any other static object is made, takes
// an uncaught std::bad_alloc or std::length_error (a size beyond what a container can
// hold) to the same end.  The arrays of array.h report their own failures with their
// extents.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
#define QV_REPLACES_ALLOCATION_FUNCTIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_REPLACES_ALLOCATION_FUNCTIONS 0
#endif
#endif
#ifndef QV_REPLACES_ALLOCATION_FUNCTIONS
#define QV_REPLACES_ALLOCATION_FUNCTIONS 1
#endif

namespace common {

// Writes `text` whole to descriptor 2, past every buffer and without the heap: the one
// diagnostic of a process that is about to end.
void write_to_standard_error(std::string_view text) noexcept;

// Pushes out what the process has written so far.  It is called once, on the way out;
// it must not throw, and an allocation failing inside it ends the process at once.
using FlushBeforeEnd = void (*)();

// Sets the flush that the end calls before its diagnostic; a later call replaces it.
void set_flush_before_end(FlushBeforeEnd flush) noexcept;

// Ends the process for an array of `extents` values of `value_size` bytes each whose
// storage could not be had.  `bytes` is its size in bytes, empty when that size does not
// fit a std::size_t.
[[noreturn]] void fail_array_allocation(std::span<const std::ptrdiff_t> extents, std::size_t value_size,
                                        std::optional<std::size_t> bytes) noexcept;

// Ends the process for an allocation of `bytes` bytes that the system refused.
[[noreturn]] void fail_allocation_of(std::size_t bytes) noexcept;

// Ends the process for an allocation whose size is not known here; `detail`, when given,
// is added in parentheses (the text of the exception that reported it).
[[noreturn]] void fail_allocation(std::string_view detail = {}) noexcept;

}  // namespace common
