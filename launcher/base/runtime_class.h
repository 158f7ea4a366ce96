// Run-time class records and collected objects of the launcher (its own,
// apart from the engine's classes of similar names).
//
// Every class has one static record naming its base; IsKindOf follows the
// base links. A collected object may be put on the registry of live
// objects, which the exit handler sweeps: OnCollect first, then delete.
// The launcher registers no object, so the sweep normally finds none.
#pragma once

#include <cstdint>

namespace kestrova {

struct CRuntimeClassInfo {
  const char* name;
  uint32_t objectSize;
  uint32_t schema;
  const CRuntimeClassInfo* base;
};

extern const CRuntimeClassInfo kRuntimeClassInfoClass;
extern const CRuntimeClassInfo kGCObjectClass;

class CGCObject {
 public:
  CGCObject() = default;
  CGCObject(const CGCObject&) = delete;
  CGCObject& operator=(const CGCObject&) = delete;
  virtual const CRuntimeClassInfo* GetRuntimeClass() const { return &kGCObjectClass; }
  // Leaves the registry of live objects when the object is on it.
  virtual ~CGCObject();
  virtual void OnCollect() {}

 private:
  friend class CObjectRegistry;
  CGCObject* nextLive_ = nullptr;
};

// 1 when the record is the object's class or one of its bases.
int IsKindOf(const CGCObject* object, const CRuntimeClassInfo* record);

// The registry of live objects; Collect is the exit handler's sweep.
class CObjectRegistry {
 public:
  static void Add(CGCObject* object);
  static void Remove(CGCObject* object);
  static bool Contains(const CGCObject* object);
  static void Collect();
};

}  // namespace kestrova
