#include "engine/base/collector.h"

#include <cstdlib>

namespace {

constexpr int32_t kCollectorGrowth = 100;

struct CollectorState {
  CGCObject** Objects = nullptr;  // oldest first; null while absent
  int32_t Capacity = 0;
  int32_t Count = 0;
  bool Collecting = false;
};

CollectorState Collector;

int32_t FindObject(const CGCObject* object) {
  for (int32_t i = 0; i < Collector.Count; ++i)
    if (Collector.Objects[i] == object) return i;
  return -1;
}

void RemoveAt(int32_t index) {
  for (int32_t i = index + 1; i < Collector.Count; ++i) Collector.Objects[i - 1] = Collector.Objects[i];
  --Collector.Count;
}

// A fault in one leftover object must not stop the rest from being released.
// Only C++ exceptions are caught; a destructor is noexcept and cannot throw
// here, and access faults are not caught at all.
void CollectOne(CGCObject* object) {
#if defined(__cpp_exceptions)
  try {
    object->OnCollect();
    delete object;
  } catch (...) {
  }
#else
  object->OnCollect();
  delete object;
#endif
}

}  // namespace

CGCObject::~CGCObject() { UnregisterObject(this, 0); }

const RuntimeClassRecord* CGCObject::GetRuntimeClass() const {
  static constexpr RuntimeClassRecord kRecord{"CGCObject", static_cast<uint32_t>(sizeof(CGCObject))};
  return &kRecord;
}

void* NewCollectedObject(size_t size) {
  void* memory = ::operator new(size, std::nothrow);
  // Unregistered memory is still usable; it is only never swept.
  if (memory) (void)RegisterObject(static_cast<CGCObject*>(memory));
  return memory;
}

int CreateObjectCollector() {
  if (Collector.Objects) return 0;
  auto* objects = static_cast<CGCObject**>(std::malloc(sizeof(CGCObject*) * kCollectorGrowth));
  if (!objects) return 0;
  Collector.Objects = objects;
  Collector.Capacity = kCollectorGrowth;
  Collector.Count = 0;
  Collector.Collecting = false;
  return 1;
}

void DestroyObjectCollector() {
  // From a destructor inside the sweep, freeing the registry would pull it
  // from under the walk.
  if (!Collector.Objects || Collector.Collecting) return;
  CollectAllObjects();
  std::free(Collector.Objects);
  Collector.Objects = nullptr;
  Collector.Capacity = 0;
  Collector.Count = 0;
}

int RegisterObject(CGCObject* object) {
  // An object made by a destructor during the sweep would otherwise be
  // registered after its chance to be collected had passed.
  if (!Collector.Objects || !object || Collector.Collecting) return 0;
  if (FindObject(object) >= 0) return 1;
  if (Collector.Count == Collector.Capacity) {
    int32_t capacity = Collector.Capacity + kCollectorGrowth;
    auto* grown = static_cast<CGCObject**>(std::realloc(Collector.Objects, sizeof(CGCObject*) * capacity));
    if (!grown) return 0;
    Collector.Objects = grown;
    Collector.Capacity = capacity;
  }
  Collector.Objects[Collector.Count++] = object;
  return 1;
}

void UnregisterObject(CGCObject* object, int deleteObject) {
  // Works during the sweep too: an object deleted by another one's
  // destructor must leave the registry, or the walk would delete it again.
  if (!Collector.Objects) return;
  int32_t index = FindObject(object);
  if (index < 0) return;
  if (deleteObject)
    CollectOne(object);  // its destructor removes the entry
  else
    RemoveAt(index);
}

void CollectAllObjects() {
  if (!Collector.Objects || Collector.Collecting || Collector.Count == 0) return;
  Collector.Collecting = true;
  // Each object leaves the registry before it is deleted, so nested deletes
  // see exactly the objects that are still alive.
  while (Collector.Count > 0) CollectOne(Collector.Objects[--Collector.Count]);
  Collector.Collecting = false;
}

int GetCollectedObjectCount() { return Collector.Objects ? Collector.Count : 0; }

int GetObjectCollectorCapacity() { return Collector.Capacity; }
