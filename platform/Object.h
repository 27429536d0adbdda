#pragma once
// Every scene object and component is an Object with a generation-checked id, so that a
// Ref to it reads as null once it is gone instead of dangling (the Box2D id scheme).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw {

struct ObjectId {
  uint32_t index = 0;       ///< slot in the object table; 0 is never used
  uint32_t generation = 0;  ///< bumped each time the slot is reused
  bool operator==(const ObjectId&) const = default;
  explicit operator bool() const { return index != 0; }
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }

  /// True while the object exists; false after its slot was freed or reused.
  static bool alive(ObjectId id);
  static Object* find(ObjectId id);
  /// Number of live objects, for tests and diagnostics.
  static size_t liveCount();

 private:
  ObjectId id_;
};

/// A non-owning reference that reads as null once its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) id_ = static_cast<const Object*>(p)->id();
  }
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return (ptr_ && Object::alive(id_)) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* p) const { return get() == p; }
  ObjectId id() const { return id_; }

 private:
  T* ptr_ = nullptr;
  ObjectId id_{};
};

}  // namespace kw
