// Collected objects: a common base for objects with a life of their own, and
// a registry that deletes whatever is still alive when the engine shuts down.
//
// Rules: the creator owns a collected object and deletes it as usual; the
// base destructor takes it off the registry. DestroyObjectCollector, the
// first step of shut-down, deletes every object still registered, newest
// first, each after its OnCollect. A destructor may delete other registered
// objects during that sweep; they leave the registry as they go and are
// never visited again. Objects created while the collector is absent, or
// while it is sweeping, are not registered and stay their owner's to delete.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

struct RuntimeClassRecord {
  const char* ClassName;
  uint32_t ObjectSize;
};

class CGCObject {
 public:
  CGCObject() = default;
  CGCObject(const CGCObject&) = delete;
  CGCObject& operator=(const CGCObject&) = delete;
  virtual ~CGCObject();

  // Called just before the collector deletes a leftover object.
  virtual void OnCollect() {}
  virtual const RuntimeClassRecord* GetRuntimeClass() const;
};

// Gives a class derived from CGCObject its own run-time class record; put it
// in the public part of the class.
#define GC_RUNTIME_CLASS(Class)                                                            \
  const RuntimeClassRecord* GetRuntimeClass() const override {                             \
    static constexpr RuntimeClassRecord kRecord{#Class, static_cast<uint32_t>(sizeof(Class))}; \
    return &kRecord;                                                                       \
  }

// Allocates size bytes and registers them; the caller constructs the object
// there with placement new. The object's CGCObject part must sit at its
// start (single inheritance) and size must be the object's own size, since
// its deleting destructor frees the block. A failed registration still
// returns the memory. Null when the allocation fails.
[[nodiscard]] void* NewCollectedObject(size_t size);

// 1 registered (or already registered); 0 when the collector is absent or
// sweeping, the pointer is null, or the registry cannot grow.
[[nodiscard]] int RegisterObject(CGCObject* object);

// The typed form: constructs first, then registers, so a half-made object is
// never on the registry.
template <class T, class... Args>
T* NewCollected(Args&&... args) {
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  // An object the collector cannot take (none running, or no room) is still
  // usable; it is only never swept.
  if (object) (void)RegisterObject(object);
  return object;
}

// 1 created; 0 when it exists already or there is no memory.
[[nodiscard]] int CreateObjectCollector();
// Collects every object still registered, then frees the registry.
void DestroyObjectCollector();

// Removes object from the registry, keeping the order of the rest; with
// deleteObject set, runs its OnCollect and deletes it instead. Pointers that
// are not registered are ignored.
void UnregisterObject(CGCObject* object, int deleteObject);
// Deletes every registered object, newest first, each after its OnCollect.
void CollectAllObjects();

// Registered objects and registry capacity (0 while the collector is absent).
[[nodiscard]] int GetCollectedObjectCount();
[[nodiscard]] int GetObjectCollectorCapacity();
