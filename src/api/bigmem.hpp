#pragma once
// Big buffers (a catalogue's records, a provider answer, a snapshot text) backed by 2 MiB pages
// where the kernel offers them ("madvise" transparent huge pages). Such a buffer is written once
// from start to end right after it is made; on virtual machines a first write to every 4 KiB page
// traps to the host, and over 60 MB that costs more than the work done with the bytes. With 2 MiB
// pages there are 512 times fewer such traps. Only whole 2 MiB blocks inside the buffer are
// marked, so nothing outside it changes; where the kernel has no such pages it is a plain buffer.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tulvitv::api {

// Below this a buffer gains too little from big pages to be worth the call.
inline constexpr size_t kBigBuffer = size_t{4} << 20;

// Marks the whole 2 MiB blocks of [p, p + bytes) for big pages. Call before the first write.
inline void prefer_huge_pages(const void* p, size_t bytes) {
  if (bytes < kBigBuffer) return;
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (e > b) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
}

// Room for `n` elements, marked for big pages before any of them is written.
template <class T, class A>
void reserve_big(std::vector<T, A>& v, size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  prefer_huge_pages(v.data(), v.capacity() * sizeof(T));
}

// An allocator for working vectors that are made big and written at once.
template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) {}
  T* allocate(size_t n) {
    T* p = std::allocator<T>{}.allocate(n);
    prefer_huge_pages(p, n * sizeof(T));
    return p;
  }
  void deallocate(T* p, size_t n) { std::allocator<T>{}.deallocate(p, n); }
  template <class U>
  bool operator==(const BigAllocator<U>&) const { return true; }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

}  // namespace tulvitv::api
