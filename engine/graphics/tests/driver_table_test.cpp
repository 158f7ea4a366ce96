/*
 * Calls the slots of the global driver table one by one and compares the result, the last error
 * and the out-parameters with what the installed driver has to leave behind. CallEverySlot expands
 * the slot list into one call per slot, and its outcomes go to ExpectStubAnswers for tables of
 * failing slots or are matched with the recorder's log. The table, the hooks and the last error
 * are process-wide, so the fixture puts them back after each test.
 */
#include "engine/graphics/driver_table.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <vector>

#include "tests/support/recording_driver.h"

static_assert(kGraphicsDriverSlotCount == 215);
// The struct keyword is needed because a variable of the same name hides the type. The equal size
// rules out extra members beside the 215 pointers.
static_assert(sizeof(struct GraphicsDriverTable) == 215 * sizeof(void*));
// Pins slots at the start, in between and at the end, so that inserting or removing an entry in
// the list shifts at least the last constant and stops the build.
static_assert(kGFXSlotClearScreen == 0 && kGFXSlotGetImagePixelRGB == 30 &&
              kGFXSlotSetColor4ub == 151 && kGFXSlotGetViewMatrix == 211 &&
              kGFXSlotRestoreRenderState == 214);

namespace {

// Records the out-pointer slots write into; filled with non-zero values so
// that a zeroing shows.
struct Scratch {
  GFXVector3 vector{7, 7, 7};
  GFXAngles angles{7, 7, 7};
};

// Brings results of all types into one shape: isPointer tells which of value and pointer was
// filled, and the other stays 0 or null.
struct SlotAnswer {
  int slot;
  bool isPointer;
  int64_t value;
  const void* pointer;
};

// Picks the argument by exact parameter type. Only a non-const vector or angles pointer gets a
// scratch record; every other type is value-initialised, so numbers arrive as 0 and other pointers
// as null.
template <typename T>
T ArgumentFor(Scratch& scratch) {
  if constexpr (std::is_same_v<T, GFXVector3*>) {
    return &scratch.vector;
  } else if constexpr (std::is_same_v<T, GFXAngles*>) {
    return &scratch.angles;
  } else {
    return T{};
  }
}

template <typename R>
SlotAnswer MakeAnswer(int slot, R result) {
  if constexpr (std::is_pointer_v<R>) {
    return {slot, true, 0, result};
  } else {
    return {slot, false, static_cast<int64_t>(result), nullptr};
  }
}

template <typename R, typename... A>
SlotAnswer CallSlot(int slot, R (*function)(A...), Scratch& scratch) {
  return MakeAnswer<R>(slot, function(ArgumentFor<A>(scratch)...));
}

// Takes the slots that end in an ellipsis, such as PrintText. Just the named parameters are
// passed, so the format pointer arrives null and nothing follows it.
template <typename R, typename... A>
SlotAnswer CallSlot(int slot, R (*function)(A..., ...), Scratch& scratch) {
  return MakeAnswer<R>(slot, function(ArgumentFor<A>(scratch)...));
}

// Calls every slot of the global table with plain arguments, each with a
// fresh scratch and the last error set to sentinel beforehand.
struct SlotOutcome {
  SlotAnswer answer;
  int lastError;
  Scratch scratch;
  // Address the scratch had while the slot ran. Returned pointers are compared with this, since a
  // copy of the outcome would have its scratch elsewhere.
  const Scratch* scratchAddress;
};

// Differs from the codes the tests expect (0, -1, -16, -41), so finding it after a call proves
// that the slot left the last error alone.
constexpr int kSentinelError = 4242;

std::vector<SlotOutcome> CallEverySlot() {
  std::vector<SlotOutcome> outcomes(kGraphicsDriverSlotCount);
// index selects the outcome, so outcomes are ordered by slot number whatever the order of the
// list. The last error is read straight after the call, before the next slot can change it.
#define GFX_SLOT_CALL(index, name, result, params)                                     \
  {                                                                                    \
    SlotOutcome& outcome = outcomes[index];                                            \
    outcome.scratchAddress = &outcome.scratch;                                         \
    SetGraphicsLastError(kSentinelError);                                              \
    outcome.answer = CallSlot((index), GraphicsDriverTable.name, outcome.scratch);     \
    outcome.lastError = GetGraphicsLastError();                                        \
  }
  GFX_DRIVER_SLOTS(GFX_SLOT_CALL)
#undef GFX_SLOT_CALL
  return outcomes;
}

enum class Fixed { kNone, kZero, kNull, kZeroVector, kZeroAngles, kNinety };

// Lists the twelve slots that answer the same under any failure code: 30 returns 0, 211 returns
// null and 210 returns 90, for example.
Fixed FixedAnswerOf(int slot) {
  switch (slot) {
    case 30: case 194: case 195: return Fixed::kZero;
    case 202: case 211: case 212: return Fixed::kNull;
    case 201: case 203: case 204: case 205: return Fixed::kZeroVector;
    case 208: return Fixed::kZeroAngles;
    case 210: return Fixed::kNinety;
    default: return Fixed::kNone;
  }
}

// A slot without a fixed answer must give code both as its result and as the last error; a slot
// with one must leave the last error at the sentinel.
void ExpectStubAnswers(int code) {
  std::vector<SlotOutcome> outcomes = CallEverySlot();
  int fixedCount = 0;
  for (const SlotOutcome& outcome : outcomes) {
    const int slot = outcome.answer.slot;
    SCOPED_TRACE(::testing::Message() << "slot " << slot << " " << GetGraphicsDriverSlotName(slot));
    const Fixed fixed = FixedAnswerOf(slot);
    const bool untouchedVector = outcome.scratch.vector.x == 7 && outcome.scratch.vector.y == 7 &&
                                 outcome.scratch.vector.z == 7;
    const bool untouchedAngles = outcome.scratch.angles.x == 7 && outcome.scratch.angles.y == 7 &&
                                 outcome.scratch.angles.z == 7;
    if (fixed == Fixed::kNone) {
      EXPECT_FALSE(outcome.answer.isPointer);
      EXPECT_EQ(outcome.answer.value, code);
      EXPECT_EQ(outcome.lastError, code);
      continue;
    }
    ++fixedCount;
    EXPECT_EQ(outcome.lastError, kSentinelError);
    switch (fixed) {
      case Fixed::kZero:
      case Fixed::kNinety:
        EXPECT_FALSE(outcome.answer.isPointer);
        EXPECT_EQ(outcome.answer.value, fixed == Fixed::kZero ? 0 : 90);
        break;
      case Fixed::kNull:
        EXPECT_TRUE(outcome.answer.isPointer);
        EXPECT_EQ(outcome.answer.pointer, nullptr);
        break;
      case Fixed::kZeroVector:
        EXPECT_EQ(outcome.answer.pointer, &outcome.scratchAddress->vector);
        EXPECT_EQ(outcome.scratch.vector.x, 0.0f);
        EXPECT_EQ(outcome.scratch.vector.y, 0.0f);
        EXPECT_EQ(outcome.scratch.vector.z, 0.0f);
        EXPECT_TRUE(untouchedAngles);
        break;
      case Fixed::kZeroAngles:
        EXPECT_EQ(outcome.answer.pointer, &outcome.scratchAddress->angles);
        EXPECT_EQ(outcome.scratch.angles.x, 0);
        EXPECT_EQ(outcome.scratch.angles.y, 0);
        EXPECT_EQ(outcome.scratch.angles.z, 0);
        EXPECT_TRUE(untouchedVector);
        break;
      case Fixed::kNone:
        break;
    }
  }
  // An outcome the loop never filled would carry slot 0 and pass for a failing slot, so the total
  // shows when a slot with a fixed answer was missed.
  EXPECT_EQ(fixedCount, 12);
}

// A va_list can only be started inside a function with an ellipsis, so this wrapper makes one from
// ordinary arguments. The integers 4, 5, 6 and 2 are looked up again in the recorder's log.
int PassPrintTextV(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = GraphicsDriverTable.PrintTextV(4, 5, 6, 2, format, args);
  va_end(args);
  return result;
}

class DriverTableTest : public ::testing::Test {
 protected:
  // FillNullDriverTable leaves the hooks as they are, so they are cleared on their own.
  void TearDown() override {
    FillNullDriverTable();
    GraphicsDriverHooks = {};
    SetGraphicsLastError(0);
  }
};

TEST_F(DriverTableTest, TableStartsAsNullDriver) {
  ExpectStubAnswers(-1);
}

TEST_F(DriverTableTest, NullDriverReplacesAnyDriverAndLeavesHooks) {
  InstallRecordingDriver();
  auto close = [] {};
  GraphicsDriverHooks.Close = close;
  FillNullDriverTable();
  ExpectStubAnswers(-1);
  EXPECT_TRUE(GetRecordedCalls().empty());
  EXPECT_EQ(GraphicsDriverHooks.Close, +close);
}

// The base a driver builds on: its own failure code, the same fixed answers.
TEST_F(DriverTableTest, StubTableFailsWithItsOwnCode) {
  // The code is a template argument because a plain function pointer carries no data of its own.
  // -41 differs from the null driver's -1, so an entry the fill missed would show.
  FillStubDriverTable<-41>(&GraphicsDriverTable);
  ExpectStubAnswers(-41);
}

TEST_F(DriverTableTest, FixedOutPointerAnswersTolerateNoRecord) {
  SetGraphicsLastError(kSentinelError);
  EXPECT_EQ(GraphicsDriverTable.GetCameraPosition(nullptr), nullptr);
  EXPECT_EQ(GraphicsDriverTable.GetCameraAngles(nullptr), nullptr);
  EXPECT_EQ(GetGraphicsLastError(), kSentinelError);
}

TEST_F(DriverTableTest, ErrorSlotAndDriverFunctionsFillSingleSlots) {
  GraphicsDriverTable.SetDefaultPalette = GFX_ERROR_SLOT(SetDefaultPalette, -16);
  GraphicsDriverTable.PrintText = GFX_ERROR_SLOT(PrintText, -16);
  EXPECT_EQ(GraphicsDriverTable.SetDefaultPalette(), -16);
  EXPECT_EQ(GetGraphicsLastError(), -16);
  SetGraphicsLastError(0);
  EXPECT_EQ(GraphicsDriverTable.PrintText(1, 0, 0, 0, "%d", 5), -16);
  EXPECT_EQ(GetGraphicsLastError(), -16);
  // Untouched neighbours keep the null answer.
  EXPECT_EQ(GraphicsDriverTable.LoadPaletteFromResource("x"), -1);
}

TEST_F(DriverTableTest, SlotNames) {
  EXPECT_STREQ(GetGraphicsDriverSlotName(0), "ClearScreen");
  EXPECT_STREQ(GetGraphicsDriverSlotName(23), "FreeImage");
  EXPECT_STREQ(GetGraphicsDriverSlotName(151), "SetColor4ub");
  EXPECT_STREQ(GetGraphicsDriverSlotName(214), "RestoreRenderState");
  EXPECT_EQ(GetGraphicsDriverSlotName(-1), nullptr);
  EXPECT_EQ(GetGraphicsDriverSlotName(215), nullptr);
}

TEST_F(DriverTableTest, RecordingDriverRecordsEverySlotInOrder) {
  InstallRecordingDriver();
  std::vector<SlotOutcome> outcomes = CallEverySlot();
  const std::vector<RecordedCall>& calls = GetRecordedCalls();
  ASSERT_EQ(calls.size(), static_cast<size_t>(kGraphicsDriverSlotCount));
  for (int slot = 0; slot < kGraphicsDriverSlotCount; ++slot) {
    SCOPED_TRACE(GetGraphicsDriverSlotName(slot));
    EXPECT_EQ(calls[slot].slot, slot);
    // Holds for both kinds of slot: a pointer result leaves value at 0, and a number leaves
    // pointer null.
    EXPECT_EQ(outcomes[slot].answer.value, 0);
    EXPECT_EQ(outcomes[slot].answer.pointer, nullptr);
    EXPECT_EQ(outcomes[slot].lastError, 0);
  }
}

TEST_F(DriverTableTest, RecordingDriverKeepsArgumentsAndAnswers) {
  InstallRecordingDriver();
  RECT source{1, 2, 3, 4};
  EXPECT_EQ(GraphicsDriverTable.DrawImage(5, -10, 20, 1, &source, 0.5f), 0);
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFastFile("GFX\\GFX.DAT", "coche.bmp", 0x10, 3, 4), 0);
  EXPECT_EQ(GraphicsDriverTable.PrintText(2, 10, 11, 1, "Vuelta %d/%d", 2, 3), 0);
  EXPECT_EQ(PassPrintTextV("%s!", "Meta"), 0);
  GFXMatrix matrix{};
  matrix.m[15] = 1.0f;
  GraphicsDriverTable.TranslateV(GFXVector3{1.5f, 2.5f, 3.5f});
  GraphicsDriverTable.LoadMatrixV(matrix);
  GraphicsDriverTable.SetCameraAnglesV(GFXAngles{1, 2, 3599});
  SetRecordedAnswer(kGFXSlotLoadImageFromFile, 17);
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFile("a.bmp", 0, 0, 0), 17);

  const std::vector<RecordedCall>& calls = GetRecordedCalls();
  ASSERT_EQ(calls.size(), 8u);
  // The recorder sorts arguments by kind, and integers, reals, pointers and texts each keep the
  // order of the parameters. Values behind a format string show only in the printed text.
  EXPECT_EQ(calls[0].slot, kGFXSlotDrawImage);
  EXPECT_EQ(calls[0].integers, (std::vector<int64_t>{5, -10, 20, 1}));
  EXPECT_EQ(calls[0].reals, (std::vector<double>{0.5}));
  EXPECT_EQ(calls[0].pointers, (std::vector<const void*>{&source}));

  EXPECT_EQ(calls[1].slot, kGFXSlotLoadImageFromFastFile);
  EXPECT_EQ(calls[1].texts, (std::vector<std::string>{"GFX\\GFX.DAT", "coche.bmp"}));
  EXPECT_EQ(calls[1].integers, (std::vector<int64_t>{0x10, 3, 4}));

  EXPECT_EQ(calls[2].slot, kGFXSlotPrintText);
  EXPECT_EQ(calls[2].integers, (std::vector<int64_t>{2, 10, 11, 1}));
  EXPECT_EQ(calls[2].printed, "Vuelta 2/3");
  EXPECT_EQ(calls[3].slot, kGFXSlotPrintTextV);
  EXPECT_EQ(calls[3].integers, (std::vector<int64_t>{4, 5, 6, 2}));
  EXPECT_EQ(calls[3].printed, "Meta!");

  EXPECT_EQ(calls[4].reals, (std::vector<double>{1.5, 2.5, 3.5}));
  ASSERT_EQ(calls[5].reals.size(), 16u);
  EXPECT_EQ(calls[5].reals[15], 1.0);
  EXPECT_EQ(calls[6].integers, (std::vector<int64_t>{1, 2, 3599}));
  EXPECT_EQ(calls[7].slot, kGFXSlotLoadImageFromFile);

  ClearRecordedCalls();
  EXPECT_TRUE(GetRecordedCalls().empty());
  // Installing again forgets the answers.
  InstallRecordingDriver();
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFile("a.bmp", 0, 0, 0), 0);
}

}  // namespace
