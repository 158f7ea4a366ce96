/*
 * Exercises the object collector through Probe, a collected class that writes "collect X" and
 * "delete X" into a shared static log. Most checks make a few probes, destroy the collector and
 * compare the log with the exact expected sequence, so both the order and the number of calls are
 * pinned. The fixture starts each test with an empty log and a new collector, and destroys the
 * collector again afterwards. Probes can also delete others, create one or throw in the middle of
 * a sweep, to show that the registry copes with changes made while it is being emptied.
 */
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/base/collector.h"

namespace {

// Logs OnCollect and destruction; may own other objects that it deletes,
// or make a new collected object, from its destructor.
class Probe : public CGCObject {
 public:
  // Static, because the probes are already destroyed when a test reads the results.
  static std::vector<std::string> Log;
  static std::map<std::string, int> Deletes;

  explicit Probe(std::string name) : Name(std::move(name)) {}
  // Logs its own name before deleting what it owns, so an owner comes before its children in the
  // log. The probe it may create has default flags and so creates no further one.
  ~Probe() override {
    Log.push_back("delete " + Name);
    ++Deletes[Name];
    for (Probe* owned : Owned) delete owned;
    if (MakeInDestructor) Made = NewCollected<Probe>("made by " + Name);
  }
  void OnCollect() override {
    // Logged before the throw, so a throwing probe still leaves its "collect" entry.
    Log.push_back("collect " + Name);
    if (ThrowOnCollect) {
#if defined(__cpp_exceptions)
      throw 1;
#endif
    }
  }
  GC_RUNTIME_CLASS(Probe)

  std::string Name;
  // Deleted by the destructor in list order; a probe listed here must not be deleted by anyone
  // else.
  std::vector<Probe*> Owned;
  bool ThrowOnCollect = false;
  bool MakeInDestructor = false;
  static Probe* Made;
};

std::vector<std::string> Probe::Log;
std::map<std::string, int> Probe::Deletes;
Probe* Probe::Made = nullptr;

class Collector : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the clearing, since a sweep of leftover objects would write to the log. It
    // also lets the creation below return 1, which it does only when no collector exists.
    DestroyObjectCollector();
    Probe::Log.clear();
    Probe::Deletes.clear();
    Probe::Made = nullptr;
    ASSERT_EQ(CreateObjectCollector(), 1);
  }
  // Usually a second destroy after the test's own, so destroying with no collector present has to
  // be harmless.
  void TearDown() override { DestroyObjectCollector(); }

  using Log = std::vector<std::string>;
};

TEST_F(Collector, ShutDownDeletesNewestFirstAfterOnCollect) {
  NewCollected<Probe>("A");
  // The raw form: memory first, then the object built in it.
  void* memory = NewCollectedObject(sizeof(Probe));
  ASSERT_NE(memory, nullptr);
  new (memory) Probe("B");
  NewCollected<Probe>("C");
  EXPECT_EQ(GetCollectedObjectCount(), 3);
  DestroyObjectCollector();
  // Each object is deleted right after its own OnCollect; the sweep does not notify all of them
  // first.
  EXPECT_EQ(Probe::Log, (Log{"collect C", "delete C", "collect B", "delete B", "collect A", "delete A"}));
  EXPECT_EQ(GetObjectCollectorCapacity(), 0);
  EXPECT_EQ(GetCollectedObjectCount(), 0);
}

TEST_F(Collector, DestructorDeletingOtherRegisteredObjectsDuringTheSweep) {
  Probe* a = NewCollected<Probe>("A");
  NewCollected<Probe>("B");
  Probe* c = NewCollected<Probe>("C");
  NewCollected<Probe>("D");
  Probe* e = NewCollected<Probe>("E");
  // E owns C and A, older and still registered when E goes.
  e->Owned = {c, a};
  DestroyObjectCollector();
  // C and A go through E's destructor, so they have no "collect" entry. The sweep must notice that
  // their entries are gone and carry on with D and B.
  EXPECT_EQ(Probe::Log, (Log{"collect E", "delete E", "delete C", "delete A", "collect D", "delete D", "collect B",
                             "delete B"}));
  for (const auto& [name, count] : Probe::Deletes) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(Probe::Deletes.size(), 5u);
}

TEST_F(Collector, ObjectMadeDuringTheSweepStaysWithItsMaker) {
  Probe* a = NewCollected<Probe>("A");
  a->MakeInDestructor = true;
  NewCollected<Probe>("B");
  DestroyObjectCollector();
  // The probe made in A's destructor does not appear here: the sweep leaves it alone, and the test
  // has to delete it.
  EXPECT_EQ(Probe::Log, (Log{"collect B", "delete B", "collect A", "delete A"}));
  ASSERT_NE(Probe::Made, nullptr);
  delete Probe::Made;
}

TEST_F(Collector, GrowsByHundredAndCollectsEveryObject) {
  EXPECT_EQ(GetObjectCollectorCapacity(), 100);
  // The 101st object no longer fits the first 100 entries and makes the registry grow.
  for (int i = 0; i < 101; ++i) NewCollected<Probe>(std::to_string(i));
  EXPECT_EQ(GetObjectCollectorCapacity(), 200);
  EXPECT_EQ(GetCollectedObjectCount(), 101);
  DestroyObjectCollector();
  ASSERT_EQ(Probe::Log.size(), 202u);
  for (int i = 0; i < 101; ++i) {
    // Each object fills two log entries, newest first: "100" has entries 0 and 1, "0" has 200 and
    // 201.
    EXPECT_EQ(Probe::Log[2 * i], "collect " + std::to_string(100 - i));
    EXPECT_EQ(Probe::Log[2 * i + 1], "delete " + std::to_string(100 - i));
  }
}

TEST_F(Collector, OrdinaryDeletesAndRegistrations) {
  Probe* a = NewCollected<Probe>("A");
  Probe* b = NewCollected<Probe>("B");
  NewCollected<Probe>("C");
  EXPECT_EQ(RegisterObject(b), 1);  // already there: unchanged
  EXPECT_EQ(GetCollectedObjectCount(), 3);
  EXPECT_EQ(RegisterObject(nullptr), 0);
  delete b;  // leaves the registry, the rest keep their order
  EXPECT_EQ(GetCollectedObjectCount(), 2);
  Probe stray("S");  // never registered: ignored
  // The probe lives on the stack, so a delete here would be invalid; an unregistered object must
  // be ignored even with the delete flag set.
  UnregisterObject(&stray, 1);
  UnregisterObject(a, 1);  // OnCollect, then delete, entry gone once
  EXPECT_EQ(GetCollectedObjectCount(), 1);
  EXPECT_EQ(CreateObjectCollector(), 0);  // a second one changes nothing
  EXPECT_EQ(GetCollectedObjectCount(), 1);
  DestroyObjectCollector();
  EXPECT_EQ(Probe::Log, (Log{"delete B", "collect A", "delete A", "collect C", "delete C"}));
}

TEST_F(Collector, ObjectsMadeWithoutACollectorAreNotCollected) {
  DestroyObjectCollector();
  Probe* early = NewCollected<Probe>("early");
  void* raw = NewCollectedObject(sizeof(Probe));
  ASSERT_NE(raw, nullptr);
  Probe* rawProbe = new (raw) Probe("raw");
  ASSERT_EQ(CreateObjectCollector(), 1);
  // A new collector does not adopt objects that were made before it.
  EXPECT_EQ(GetCollectedObjectCount(), 0);
  DestroyObjectCollector();
  EXPECT_TRUE(Probe::Log.empty());
  delete early;
  delete rawProbe;
  EXPECT_EQ(Probe::Log, (Log{"delete early", "delete raw"}));
}

#if defined(__cpp_exceptions)
TEST_F(Collector, ThrowingOnCollectDoesNotStopTheSweep) {
  NewCollected<Probe>("A");
  Probe* b = NewCollected<Probe>("B");
  b->ThrowOnCollect = true;
  NewCollected<Probe>("C");
  DestroyObjectCollector();
  // B's delete shares the guard with its OnCollect and is skipped.
  EXPECT_EQ(Probe::Log, (Log{"collect C", "delete C", "collect B", "collect A", "delete A"}));
  // The sweep left B allocated, so the test frees it.
  delete b;
}
#endif

TEST_F(Collector, RuntimeClassRecords) {
  Probe probe("P");
  const RuntimeClassRecord* record = probe.GetRuntimeClass();
  EXPECT_STREQ(record->ClassName, "Probe");
  EXPECT_EQ(record->ObjectSize, sizeof(Probe));
  // A second object yields the same pointer: the record belongs to the class, not to the object.
  EXPECT_EQ(record, Probe("Q").GetRuntimeClass());
  CGCObject base;
  EXPECT_STREQ(base.GetRuntimeClass()->ClassName, "CGCObject");
  EXPECT_EQ(base.GetRuntimeClass()->ObjectSize, sizeof(CGCObject));
}

}  // namespace
