#pragma once

namespace ape {

// An owning holder that may also merely refer to its target. Releasing frees
// the target only when the owns flag is set: as an array when the array flag
// is set, otherwise as a single object (through its virtual destructor, if
// it has one). Storing a new target releases the old one first.
template <class T>
class Owner {
 public:
  Owner() = default;
  explicit Owner(T* target, bool array = false, bool owns = true)
      : target_(target), array_(array), owns_(owns) {}
  ~Owner() { Release(); }

  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  void Assign(T* target, bool array = false, bool owns = true) {
    if (target == target_) {
      array_ = array;
      owns_ = owns;
      return;
    }
    Release();
    target_ = target;
    array_ = array;
    owns_ = owns;
  }

  void Release() {
    if (target_ != nullptr && owns_) {
      if (array_) {
        delete[] target_;
      } else {
        delete target_;
      }
    }
    target_ = nullptr;
  }

  // Gives up the target without freeing it.
  T* Detach() {
    T* target = target_;
    target_ = nullptr;
    return target;
  }

  T* Get() const { return target_; }
  T* operator->() const { return target_; }
  T& operator*() const { return *target_; }
  T& operator[](long index) const { return target_[index]; }
  explicit operator bool() const { return target_ != nullptr; }
  bool Owns() const { return owns_; }
  bool IsArray() const { return array_; }

 private:
  T* target_ = nullptr;
  bool array_ = false;
  bool owns_ = true;
};

}  // namespace ape
