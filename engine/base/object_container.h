// CQZObjectContainer: a growable list of separately allocated records, each a
// small header (key, sort value, user word, its own index) and a payload of
// fixed or per-record size, optionally kept sorted by the sort value, with a
// cursor for walking and for key searches.
//
// Rules: payload addresses stay valid while the list grows and shifts, until
// their record is removed. The container never copies or constructs
// payloads: the caller writes them through GetData, so only trivially
// copyable data belongs there (no destructor runs). A fixed-size payload is
// left uninitialised; a variable-size one has 4 bytes more than asked, the
// first 4 zeroed. In a sorted container records with equal sort values keep
// the order in which they got that value. Every record's index field equals
// its position after every operation. A failed Add leaves the records as
// they were. Walking and search operations answer an index or -1 (also when
// the container is not initialised). Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/collector.h"

enum ContainerResult : int32_t {
  kContainerOk = 0,
  kContainerNone = -1,            // walking and searching: no such record
  kContainerNoMemory = -1,        // Add only
  kContainerBadArgument = -2,
  kContainerNotInitialised = -3,
  kContainerBadIndex = -4,
};

// The header in front of every payload.
struct ContainerRecord {
  uint32_t key;
  int32_t sortValue;
  uint32_t userWord;
  int32_t index;  // always the record's position
};

class CQZObjectContainer : public CGCObject {
 public:
  CQZObjectContainer() = default;
  ~CQZObjectContainer() override;
  GC_RUNTIME_CLASS(CQZObjectContainer)

  // payloadSize: -1 variable size, 1 or more fixed. Frees any old content
  // first; 0 or kContainerBadArgument (then not initialised).
  [[nodiscard]] int Init(int32_t payloadSize, int32_t sorted);
  // Frees every record and the list; not initialised afterwards.
  void Free();
  // Frees every record and the list but stays initialised; 0 or -3.
  int RemoveAll();
  [[nodiscard]] int GetCount() const { return count_; }

  // size counts only in variable-size containers (0 or more), position only
  // in unsorted ones (clamped to 0..count). The new index, or -1, -2, -3.
  [[nodiscard]] int Add(uint32_t key, int32_t sortValue, int32_t size, int32_t position);
  // 0, -3 or -4. A cursor at or after the index falls by one.
  int Remove(int index);
  int RemoveCurrent() { return Remove(cursor_); }
  // The payload, or null (not initialised, index out of range).
  [[nodiscard]] void* GetData(int index) const;
  [[nodiscard]] void* GetCurrentData() const { return GetData(cursor_); }
  // The index of the record whose payload this is; -2 for null or for an
  // address that is no payload of this container, -3 not initialised.
  [[nodiscard]] int IndexOf(const void* payload) const;

  // Setters answer 0, -3 or -4; getters the value, or -3 / -4 (which a
  // stored value of -3 or -4 looks like).
  int SetKey(int index, uint32_t key);
  [[nodiscard]] uint32_t GetKey(int index) const;
  // In a sorted container the record then moves behind every other record
  // whose value is not greater; a cursor on a shifted record follows it, a
  // cursor on the moved record keeps its number.
  int SetSortValue(int index, int32_t value);
  [[nodiscard]] int32_t GetSortValue(int index) const;
  int SetUserWord(int index, uint32_t value);
  [[nodiscard]] uint32_t GetUserWord(int index) const;
  [[nodiscard]] uint32_t GetCurrentKey() const { return GetKey(cursor_); }
  int SetCurrentSortValue(int32_t value) { return SetSortValue(cursor_, value); }
  [[nodiscard]] int32_t GetCurrentSortValue() const { return GetSortValue(cursor_); }
  int SetCurrentUserWord(uint32_t value) { return SetUserWord(cursor_, value); }
  [[nodiscard]] uint32_t GetCurrentUserWord() const { return GetUserWord(cursor_); }

  // Each sets the cursor to its answer. Next from -1 starts at 0.
  int First();
  int Last();
  int Next();
  int Prev();
  // 0; -3; -4 with the cursor at -1.
  int SetCursor(int index);
  [[nodiscard]] int GetCursor() const { return cursor_; }
  // Index of the matching record with the cursor there, or -1 with the
  // cursor at -1. Next searches after the cursor (from 0 when it is -1),
  // Prev before it (from the end when it is -1).
  int FindFirstKey(uint32_t key);
  int FindNextKey(uint32_t key);
  int FindLastKey(uint32_t key);
  int FindPrevKey(uint32_t key);

 private:
  [[nodiscard]] bool IsInitialised() const { return payloadSize_ != 0; }
  [[nodiscard]] int CheckIndex(int index) const;
  [[nodiscard]] int FindForward(uint32_t key, int from);
  [[nodiscard]] int FindBackward(uint32_t key, int from);
  void FreeRecords();

  ContainerRecord** records_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t payloadSize_ = 0;  // 0 not initialised, -1 variable
  int32_t sorted_ = 0;
  int32_t cursor_ = -1;
};
