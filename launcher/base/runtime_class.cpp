/*
 * Answers class questions by walking linked records, and keeps live objects on a list threaded
 * through the objects themselves. One lock covers each list operation; Add calls Contains while
 * holding it, so the lock has to be recursive. The first object added also arranges the sweep at
 * exit.
 */
#include "launcher/base/runtime_class.h"

#include <cstdlib>

#include "launcher/base/sync_lock.h"

namespace kestrova {

const CRuntimeClassInfo kRuntimeClassInfoClass = {"CRuntimeClassInfo", sizeof(CRuntimeClassInfo), 0, nullptr};
const CRuntimeClassInfo kGCObjectClass = {"CGCObject", sizeof(CGCObject), 0, &kRuntimeClassInfoClass};

namespace {

struct RegistryState {
  CSyncLock lock;
  CGCObject* head = nullptr;
  bool exitHandlerSet = false;
};

// Made on first use and never destroyed, so objects that die during exit
// still find it.
RegistryState& Registry() {
  static auto* state = new RegistryState;
  return *state;
}

}  // namespace

CGCObject::~CGCObject() { CObjectRegistry::Remove(this); }

int IsKindOf(const CGCObject* object, const CRuntimeClassInfo* record) {
  if (!object || !record) return 0;
  for (const CRuntimeClassInfo* c = object->GetRuntimeClass(); c; c = c->base)
    if (c == record) return 1;
  return 0;
}

void CObjectRegistry::Add(CGCObject* object) {
  RegistryState& r = Registry();
  CSyncGuard guard(r.lock);
  // Linking an object a second time would close the list into a ring, and walks over it would not
  // end.
  if (!object || Contains(object)) return;
  if (!r.exitHandlerSet) {
    r.exitHandlerSet = true;
    std::atexit(&CObjectRegistry::Collect);
  }
  object->nextLive_ = r.head;
  r.head = object;
}

void CObjectRegistry::Remove(CGCObject* object) {
  RegistryState& r = Registry();
  CSyncGuard guard(r.lock);
  // Walks the links rather than the objects, so the head needs no case of its own.
  for (CGCObject** link = &r.head; *link; link = &(*link)->nextLive_) {
    if (*link == object) {
      *link = object->nextLive_;
      object->nextLive_ = nullptr;
      return;
    }
  }
}

bool CObjectRegistry::Contains(const CGCObject* object) {
  RegistryState& r = Registry();
  CSyncGuard guard(r.lock);
  for (CGCObject* o = r.head; o; o = o->nextLive_)
    if (o == object) return true;
  return false;
}

void CObjectRegistry::Collect() {
  RegistryState& r = Registry();
  CSyncGuard guard(r.lock);
  // Deleting the head unlinks it through ~CGCObject, which moves the loop on. An object still
  // listed here must therefore have come from new.
  while (CGCObject* first = r.head) {
    first->OnCollect();
    // OnCollect may have let the object go itself.
    if (r.head == first) delete first;
  }
}

}  // namespace kestrova
