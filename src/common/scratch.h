// A grow-only buffer kept between calls, so that work repeated every frame allocates only when
// it needs more room than it ever had.
#pragma once
#include <cstddef>
#include <new>

template <typename T>
class Scratch {
 public:
  Scratch() = default;
  ~Scratch() { Release(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Room for at least count elements (contents undefined once it grew), or null when memory
  // runs out (the buffer is then empty).
  T* Reserve(size_t count) {
    if (count > Room) {
      delete[] Data;
      Data = new (std::nothrow) T[count];
      Room = Data ? count : 0;
    }
    return Data;
  }
  void Release() {
    delete[] Data;
    Data = nullptr;
    Room = 0;
  }
  size_t Capacity() const { return Room; }

 private:
  T* Data = nullptr;
  size_t Room = 0;
};
