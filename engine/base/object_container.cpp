/*
 * Keeps an array of pointers to separately allocated records, each a header followed directly by
 * its payload. Adding, removing and re-sorting move only the pointers, so a payload address stays
 * good until its record is freed. Each record also stores its own slot number, which must be
 * rewritten whenever its pointer moves. Stepping and key searches share one cursor, so a search
 * changes where the next step starts. Init has to succeed before records can be added.
 */
#include "engine/base/object_container.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kGrowStep = 32;

inline void* PayloadOf(ContainerRecord* record) { return record + 1; }

}  // namespace

CQZObjectContainer::~CQZObjectContainer() { Free(); }

// Leaves the payload size and sort mode alone, which lets RemoveAll empty a container that can be
// filled again at once; Free clears those too.
void CQZObjectContainer::FreeRecords() {
  for (int32_t i = 0; i < count_; ++i) std::free(records_[i]);
  std::free(records_);
  records_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  cursor_ = -1;
}

// The old contents go first, so even a rejected payload size leaves the container empty. A size of
// -1 means each Add brings its own size.
int CQZObjectContainer::Init(int32_t payloadSize, int32_t sorted) {
  Free();
  if (payloadSize != -1 && payloadSize < 1) return kContainerBadArgument;
  payloadSize_ = payloadSize;
  sorted_ = sorted ? 1 : 0;
  return kContainerOk;
}

void CQZObjectContainer::Free() {
  FreeRecords();
  payloadSize_ = 0;
  sorted_ = 0;
}

int CQZObjectContainer::RemoveAll() {
  if (!IsInitialised()) return kContainerNotInitialised;
  FreeRecords();
  return kContainerOk;
}

int CQZObjectContainer::CheckIndex(int index) const {
  if (!IsInitialised()) return kContainerNotInitialised;
  if (index < 0 || index >= count_) return kContainerBadIndex;
  return kContainerOk;
}

int CQZObjectContainer::Add(uint32_t key, int32_t sortValue, int32_t size, int32_t position) {
  if (!IsInitialised()) return kContainerNotInitialised;
  if (payloadSize_ == -1 && size < 0) return kContainerBadArgument;
  if (count_ == capacity_) {
    const size_t grown = static_cast<size_t>(capacity_) + kGrowStep;
    auto* array = static_cast<ContainerRecord**>(std::realloc(records_, grown * sizeof(ContainerRecord*)));
    // A failed realloc leaves the old array valid and still owned by records_, so nothing is lost.
    if (!array) return kContainerNoMemory;
    std::memset(array + capacity_, 0, kGrowStep * sizeof(ContainerRecord*));
    records_ = array;
    capacity_ = static_cast<int32_t>(grown);
  }
  // Sizes are summed in size_t, so no 32-bit payload size can overflow them.
  const size_t payload =
      payloadSize_ == -1 ? static_cast<size_t>(size) + 4 : static_cast<size_t>(payloadSize_);
  // With payload size -1, a size of 10 allocates 14 payload bytes. Only the first four are zeroed
  // below; a fixed-size payload is not cleared at all, so the caller must fill it.
  auto* record = static_cast<ContainerRecord*>(std::malloc(sizeof(ContainerRecord) + payload));
  if (!record) return kContainerNoMemory;
  std::memset(record, 0, sizeof(ContainerRecord));
  if (payloadSize_ == -1) std::memset(PayloadOf(record), 0, 4);
  record->key = key;
  record->sortValue = sortValue;

  int32_t at = 0;
  if (sorted_) {
    // Behind every equal value, so equal values keep the order of adding.
    while (at < count_ && records_[at]->sortValue <= sortValue) ++at;
  } else {
    // The requested position counts only in an unsorted container and is clamped: with three
    // records, -1 becomes 0 and 10 becomes 3.
    at = position < 0 ? 0 : (position > count_ ? count_ : position);
  }
  // Runs from the end downward so that no pointer is overwritten before it has moved.
  for (int32_t i = count_; i > at; --i) {
    records_[i] = records_[i - 1];
    records_[i]->index = i;
  }
  record->index = at;
  records_[at] = record;
  // Keeps the cursor on the same record: an insertion at 2 moves a cursor at 2 to 3, while an
  // unset cursor stays unset.
  if (cursor_ >= at) ++cursor_;
  ++count_;
  return at;
}

int CQZObjectContainer::Remove(int index) {
  if (const int check = CheckIndex(index); check != kContainerOk) return check;
  std::free(records_[index]);
  for (int32_t i = index; i + 1 < count_; ++i) {
    records_[i] = records_[i + 1];
    records_[i]->index = i;
  }
  --count_;
  records_[count_] = nullptr;
  // If the cursor's own record goes, the cursor steps back one, so Next returns the record that
  // followed it. Removing slot 0 under the cursor leaves -1, and Next then gives 0.
  if (cursor_ >= index) --cursor_;
  return kContainerOk;
}

// The container keeps ownership of the payload; the pointer dies with Remove, RemoveAll, Init,
// Free or the destructor.
void* CQZObjectContainer::GetData(int index) const {
  if (CheckIndex(index) != kContainerOk) return nullptr;
  return PayloadOf(records_[index]);
}

int CQZObjectContainer::IndexOf(const void* payload) const {
  if (!payload) return kContainerBadArgument;
  if (!IsInitialised()) return kContainerNotInitialised;
  // The header in front of the address is read only once the address is
  // known to be one of ours: a stray pointer must not be dereferenced.
  for (int32_t i = 0; i < count_; ++i) {
    if (PayloadOf(records_[i]) == payload) return records_[i]->index;
  }
  return kContainerBadArgument;
}

int CQZObjectContainer::SetKey(int index, uint32_t key) {
  if (const int check = CheckIndex(index); check != kContainerOk) return check;
  records_[index]->key = key;
  return kContainerOk;
}

// A failed check comes back as the error code cast to unsigned, in place of a key.
uint32_t CQZObjectContainer::GetKey(int index) const {
  if (const int check = CheckIndex(index); check != kContainerOk) return static_cast<uint32_t>(check);
  return records_[index]->key;
}

int CQZObjectContainer::SetSortValue(int index, int32_t value) {
  if (const int check = CheckIndex(index); check != kContainerOk) return check;
  ContainerRecord* moved = records_[index];
  moved->sortValue = value;
  if (!sorted_) return kContainerOk;

  // Its place among the others: before the first one whose value is greater.
  int32_t target = 0;
  // Skipping the record itself makes target its final slot once it is lifted out. In 1, 3, 5, 7,
  // setting slot 0 to 5 passes 3 and 5 and stops at 7, so target is 2 and the order becomes 3, 5,
  // 5, 7.
  for (int32_t i = 0; i < count_; ++i) {
    if (i == index) continue;
    if (records_[i]->sortValue > value) break;
    ++target;
  }
  if (target > index) {
    for (int32_t i = index; i < target; ++i) {
      records_[i] = records_[i + 1];
      records_[i]->index = i;
    }
    // The records between the two slots moved down by one, and a cursor on one of them goes along.
    if (cursor_ > index && cursor_ <= target) --cursor_;
  } else if (target < index) {
    for (int32_t i = index; i > target; --i) {
      records_[i] = records_[i - 1];
      records_[i]->index = i;
    }
    if (cursor_ >= target && cursor_ < index) ++cursor_;
  }
  records_[target] = moved;
  moved->index = target;
  return kContainerOk;
}

int32_t CQZObjectContainer::GetSortValue(int index) const {
  if (const int check = CheckIndex(index); check != kContainerOk) return check;
  return records_[index]->sortValue;
}

int CQZObjectContainer::SetUserWord(int index, uint32_t value) {
  if (const int check = CheckIndex(index); check != kContainerOk) return check;
  records_[index]->userWord = value;
  return kContainerOk;
}

uint32_t CQZObjectContainer::GetUserWord(int index) const {
  if (const int check = CheckIndex(index); check != kContainerOk) return static_cast<uint32_t>(check);
  return records_[index]->userWord;
}

int CQZObjectContainer::First() {
  if (!IsInitialised()) return kContainerNone;
  cursor_ = count_ > 0 ? 0 : kContainerNone;
  return cursor_;
}

int CQZObjectContainer::Last() {
  if (!IsInitialised()) return kContainerNone;
  cursor_ = count_ > 0 ? count_ - 1 : kContainerNone;
  return cursor_;
}

int CQZObjectContainer::Next() {
  if (!IsInitialised()) return kContainerNone;
  // From a cursor of -1 this starts at slot 0; stepping past the last record unsets the cursor.
  const int32_t next = cursor_ + 1;
  cursor_ = next < count_ ? next : kContainerNone;
  return cursor_;
}

int CQZObjectContainer::Prev() {
  if (!IsInitialised()) return kContainerNone;
  const int32_t prev = cursor_ - 1;
  cursor_ = prev >= 0 && prev < count_ ? prev : kContainerNone;
  return cursor_;
}

int CQZObjectContainer::SetCursor(int index) {
  if (const int check = CheckIndex(index); check != kContainerOk) {
    // An index out of range also drops the current position, while an uninitialised container
    // leaves it untouched.
    if (check == kContainerBadIndex) cursor_ = -1;
    return check;
  }
  cursor_ = index;
  return kContainerOk;
}

int CQZObjectContainer::FindForward(uint32_t key, int from) {
  if (!IsInitialised()) return kContainerNone;
  // A miss therefore leaves no current record. Callers that pass a start based on the cursor have
  // it evaluated before this reset.
  cursor_ = kContainerNone;
  for (int32_t i = from < 0 ? 0 : from; i < count_; ++i) {
    if (records_[i]->key == key) return cursor_ = i;
  }
  return kContainerNone;
}

int CQZObjectContainer::FindBackward(uint32_t key, int from) {
  if (!IsInitialised()) return kContainerNone;
  cursor_ = kContainerNone;
  for (int32_t i = from >= count_ ? count_ - 1 : from; i >= 0; --i) {
    if (records_[i]->key == key) return cursor_ = i;
  }
  return kContainerNone;
}

int CQZObjectContainer::FindFirstKey(uint32_t key) { return FindForward(key, 0); }
int CQZObjectContainer::FindNextKey(uint32_t key) { return FindForward(key, cursor_ + 1); }
int CQZObjectContainer::FindLastKey(uint32_t key) { return FindBackward(key, count_ - 1); }
int CQZObjectContainer::FindPrevKey(uint32_t key) {
  // Without a current record the search starts at the last one. From slot 0 the start is -1, so
  // the loop does not run and the result is kContainerNone.
  return FindBackward(key, cursor_ < 0 ? count_ - 1 : cursor_ - 1);
}
