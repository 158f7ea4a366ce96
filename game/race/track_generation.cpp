/*
 * Fills CurrentTrack by turning random draws into grid cells, curve table entries and opponents.
 * Roadside pictures and track elements share one method: each candidate gets a random key, and its
 * rank by key decides where things go. BuildRoadsideGrid lays groups through LayGroup, fixed-count
 * pictures before share pictures. The steps use one CrtRand sequence, so adding, dropping or
 * reordering a draw changes what follows it. CopyTrackWrapRows duplicates what the other steps
 * wrote and has to run after them.
 */
#include "game/race/track_generation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/app/app.h"
#include "engine/graphics/image_table.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kKeyBufferEntries = kTrackRows * 12;  // the most keys any step draws
constexpr int32_t kOuterCells = 12;                     // six on each side of a row
constexpr int32_t kMinShareTotal = 100;
constexpr int32_t kElementFirstRow = 25;
constexpr int32_t kElementRows = 2950;
constexpr int32_t kCurveRun = 336;  // sub-steps one curve or slope lasts
constexpr int32_t kOpponentSpread = 37200;
constexpr int32_t kSilentDistance = 99999999;

// Pattern column of each outer cell, six on the left then six on the right.
constexpr int32_t kOuterPatternColumn[kOuterCells] = {0, 1, 1, 2, 3, 3, 5, 5, 6, 7, 7, 8};

struct Zone {
  int32_t firstRow;
  int32_t endRow;
};
// Spacing of runs restarts at each zone's first row. A run begun near a zone's end spills into the
// next, whose own runs overwrite what they cover.
constexpr Zone kCurveZones[] = {{21, 300}, {300, 900}, {900, 1500}, {1500, 2100}, {2100, 2970}};

// r(n): one draw taken modulo n.
inline int32_t Draw(int32_t n) { return CrtRand() % n; }
// Stays above 0, because PlaceFixedImage marks a used-up cell with key 0.
inline int16_t DrawKey() { return static_cast<int16_t>(Draw(32000) + 1); }

template <class T>
T* NewKeyBuffer(int32_t entries) {
  auto* keys = static_cast<T*>(std::calloc(static_cast<size_t>(entries), sizeof(T)));
  if (keys == nullptr) FatalError(kTrackGenerationError, "Insuficiente memoria.");
  return keys;
}

void SortKeys(RandomKey* keys, int32_t count) {
  std::stable_sort(keys, keys + count,
                   [](const RandomKey& a, const RandomKey& b) { return CompareRandomKeys(a, b) < 0; });
}

const ElementGroup* FindGroup(const CQZObjectContainer& groups, const char* name) {
  for (int i = 0; i < groups.GetCount(); ++i) {
    const auto* group = static_cast<const ElementGroup*>(groups.GetData(i));
    // Exact: the loader matched names without regard to case, the layout does not.
    if (group->name && std::strcmp(group->name, name) == 0) return group;
  }
  return nullptr;
}

bool CellTaken(const RoadsideCell& cell, const ImageSet* set) {
  return cell.imageSet == set || cell.imageSet == kBlockedCell;
}

// Places one fixed-count picture of a group: the highest keys among its 'X'
// columns, away from its own kind by its spacing, each placement blocking
// the row's '.' columns.
void PlaceFixedImage(TrackData& track, const GroupImage& image, int32_t start, int32_t rows, int16_t* keys) {
  const int32_t keyCount = rows * kPatternColumns;
  int32_t placed = 0;
  // Each round uses up at least one key, so the loop ends even when count asks for more than the
  // group can hold.
  while (placed < image.count) {
    int32_t best = -1;
    for (int32_t k = 0; k < keyCount; ++k) {
      if (image.pattern[k % kPatternColumns] != 'X' || keys[k] <= 0) continue;
      if (best < 0 || keys[k] > keys[best]) best = k;
    }
    if (best < 0) return;
    const int32_t rowInGroup = best / kPatternColumns;
    const int32_t column = best % kPatternColumns;
    const int32_t row = start + rowInGroup;
    if (image.spacing >= 1) {
      // Cut to the grid first: the window is cut to the group anyway, and a
      // spacing from a file could overflow the sums below.
      const int32_t s = std::min(image.spacing, kTrackRows);
      // The window stops at the group's edges, so spacing is not kept towards neighbouring groups.
      // With start 100, spacing 3 and a pick in row 101, checking begins at row 100, not 98.
      const int32_t r0 = std::max(start, row - s);
      const int32_t r1 = std::min(start + rows - 1, row + s);
      const int32_t c0 = std::max(0, column - s);
      const int32_t c1 = std::min(kPatternColumns - 1, column + s);
      bool refused = false;
      for (int32_t r = r0; r <= r1 && !refused; ++r) {
        for (int32_t c = c0; c <= c1 && !refused; ++c) {
          refused = CellTaken(track.roadsideGrid[r][c + kRoadsidePatternFirst], image.imageSet);
        }
      }
      if (refused) {
        // The fixed pictures of a group share these keys, so a cell refused here is lost to later
        // pictures too.
        keys[best] = 0;
        continue;
      }
    }
    track.roadsideGrid[row][column + kRoadsidePatternFirst].imageSet = image.imageSet;
    keys[best] = 0;
    // The zeroed keys keep later fixed pictures out of these columns; the marker also counts as
    // taken in the spacing checks of nearby rows.
    for (int32_t c = 0; c < kPatternColumns; ++c) {
      if (image.pattern[c] != '.') continue;
      track.roadsideGrid[row][c + kRoadsidePatternFirst].imageSet = kBlockedCell;
      keys[rowInGroup * kPatternColumns + c] = 0;
    }
    ++placed;
  }
}

// Spreads the share pictures of a group over its outer cells.
void PlaceShareImages(TrackData& track, const CQZObjectContainer* images, int32_t start, int32_t rows,
                      RandomKey* keys) {
  // Shuffles the cells by sorting random keys, then hands each picture the next slice of that
  // order, so no cell goes to two pictures.
  const int32_t cells = rows * kOuterCells;
  for (int32_t k = 0; k < cells; ++k) keys[k] = RandomKey{DrawKey(), k};
  SortKeys(keys, cells);
  const int imageCount = images ? images->GetCount() : 0;
  // Shares are summed wide: they come from a file and need not be percents.
  int64_t total = 0;
  for (int i = 0; i < imageCount; ++i) {
    const auto* image = static_cast<const GroupImage*>(images->GetData(i));
    if (image->count < 0) total -= static_cast<int64_t>(image->count);
  }
  if (total < kMinShareTotal) total = kMinShareTotal;
  int64_t next = 0;
  for (int i = 0; i < imageCount; ++i) {
    const auto* image = static_cast<const GroupImage*>(images->GetData(i));
    if (image->count >= 0) continue;
    // Ten rows have 120 cells: a share of 30 in a total of 100 takes 36, while shares of 150 and
    // 50 total 200 and take 90 and 30. Fractions are dropped.
    const int64_t n = -static_cast<int64_t>(image->count) * rows * kOuterCells / total;
    for (int64_t e = next; e < next + n && e < cells; ++e) {
      const int32_t j = keys[e].index % kOuterCells;
      const int32_t row = start + keys[e].index / kOuterCells;
      // A skipped cell still uses up its place in the slice, so a picture may get fewer cells than
      // its share.
      if (image->pattern[kOuterPatternColumn[j]] != 'X') continue;
      // Cells 0 to 5 are grid columns as they stand; 6 to 11 jump over the pattern columns between
      // the two sides.
      const int32_t column = j < 6 ? j : j + kPatternColumns;
      track.roadsideGrid[row][column].imageSet = image->imageSet;
    }
    next += n;
  }
}

// Expects start below kTrackRows. Both key sets are drawn whatever pictures the group holds, so
// the number of draws depends on its rows alone. Earlier fixed pictures in file order choose
// first.
void LayGroup(TrackData& track, const ElementGroup& group, int32_t start, int16_t* fixedKeys,
              RandomKey* shareKeys) {
  const int32_t rows = std::min(group.length, kTrackRows - start);
  for (int32_t k = 0; k < rows * kPatternColumns; ++k) fixedKeys[k] = DrawKey();
  const int imageCount = group.images ? group.images->GetCount() : 0;
  for (int i = 0; i < imageCount; ++i) {
    const auto* image = static_cast<const GroupImage*>(group.images->GetData(i));
    if (image->count >= 1) PlaceFixedImage(track, *image, start, rows, fixedKeys);
  }
  PlaceShareImages(track, group.images, start, rows, shareKeys);
}

int32_t WidestFrame(const TrackElement& element) {
  int32_t widest = 0;
  for (int32_t f = 0; f < element.frameCount && element.frames; ++f) {
    GFXImageInfo info{};
    (void)GetImageInfo(element.frames[f], &info);
    widest = std::max(widest, static_cast<int32_t>(info.width));
  }
  return widest;
}

// Tries a run every 21 to 25 rows and keeps it with a chance of percent in 100. Sub-steps outside
// a run keep the value they had, as nothing here clears the table.
void WriteRuns(TrackData& track, int32_t percent, bool curves, bool avion, int32_t amplitude, const Zone& zone) {
  for (int32_t p = zone.firstRow * kSubStepsPerRow; p < zone.endRow * kSubStepsPerRow;
       p += (Draw(5) + 21) * kSubStepsPerRow) {
    if (Draw(100) >= percent) continue;
    float v;
    if (curves) {
      const int32_t direction = (CrtRand() & 1) ? 1 : -1;
      v = static_cast<float>(direction * amplitude) * 0.02f;
      if (avion) v *= 4.0f;
    } else {
      // The drawn factor is -1, 2 or 5, so an amplitude of 50 gives -0.5, 1.0 or 2.5.
      v = static_cast<float>((Draw(3) * 3 - 1) * amplitude) * 0.01f;
    }
    for (int32_t n = p; n < p + kCurveRun && n < kTrackSubSteps; ++n) {
      (curves ? track.curveTable[n].curve : track.curveTable[n].slope) = v;
    }
  }
}

}  // namespace

int CompareRandomKeys(const RandomKey& a, const RandomKey& b) {
  if (a.key < b.key) return 1;
  if (a.key > b.key) return -1;
  return 0;
}

// With groups of 400 and 600 rows, the first pass sets trackLength to 1000 and three passes reach
// row 3000; the fourth lays the first group again, cut to the 100 rows left.
void BuildRoadsideGrid(const CQZObjectContainer& names, const CQZObjectContainer& groups) {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  auto* fixedKeys = NewKeyBuffer<int16_t>(kTrackRows * kPatternColumns);
  auto* shareKeys = NewKeyBuffer<RandomKey>(kKeyBufferEntries);
  int32_t start = 0;
  while (start < kTrackRows) {
    const int32_t passStart = start;
    for (int i = 0; i < names.GetCount() && start < kTrackRows; ++i) {
      const auto* name = static_cast<const char*>(names.GetData(i));
      const ElementGroup* group = FindGroup(groups, name);
      // A group without a usable length would never move the track on.
      if (group == nullptr || group->length < 1) continue;
      LayGroup(*track, *group, start, fixedKeys, shareKeys);
      // Past the grid's end every length gives the same track; the cut keeps
      // the sum from overflowing.
      start += std::min(group->length, kTrackRows);
    }
    // Relies on trackLength being below 1 on entry; later passes find it set and leave it.
    if (track->trackLength < 1) track->trackLength = std::min(start, kTrackLoopRows);
    if (start == passStart) break;
  }
  std::free(fixedKeys);
  std::free(shareKeys);

  // Blocked markers serve placement only and become plain empty cells here. Empty cells draw an
  // offset of -5 to 5 too.
  for (auto& row : track->roadsideGrid) {
    for (RoadsideCell& cell : row) {
      if (cell.imageSet == kBlockedCell) cell.imageSet = nullptr;
      cell.offset = Draw(11) - 5;
    }
  }
}

void GenerateCurvesAndSlopes() {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  const bool avion = track->vehicleKind == kVehicleAvion;
  for (const Zone& zone : kCurveZones) {
    WriteRuns(*track, track->curvePercent, true, avion, track->curveAmplitude, zone);
    WriteRuns(*track, track->slopePercent, false, avion, track->slopeAmplitude, zone);
  }
}

void PlaceTrackElements() {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  int32_t total = 0;
  for (const TrackElement* e = track->elements; e; e = e->next) {
    // The quantity sits above the low 8 bits: 771 means 3 items of behaviour 3. Testing inside the
    // loop stops the sum before it can overflow, and the limit leaves a row for each item.
    total += std::max(0, e->behaviourAndQuantity / 256);
    if (total > kElementRows) FatalError(kTrackGenerationError, "Demasiados elementos en pista.");
  }

  auto* keys = NewKeyBuffer<RandomKey>(kKeyBufferEntries);
  int32_t count = 0;
  int32_t index = 0;
  for (const TrackElement* e = track->elements; e; e = e->next, ++index) {
    for (int32_t q = 0; q < e->behaviourAndQuantity / 256; ++q) keys[count++] = RandomKey{DrawKey(), index};
  }
  SortKeys(keys, count);

  const bool flying = track->vehicleKind == kVehicleAvion || track->vehicleKind == kVehicleNave;
  index = 0;
  for (TrackElement* e = track->elements; e; e = e->next, ++index) {
    const int32_t quantity = std::max(0, e->behaviourAndQuantity / 256);
    // Leaves the bare behaviour for the comparison below, so the quantity must be read first. A
    // second call on the same list would place nothing.
    e->behaviourAndQuantity %= 256;
    // A widest frame of 250 gives spread 2, lanes 2 to 6; from 400 up only lane 4 remains, and 0
    // allows lanes 0 to 8.
    const int32_t spread = std::max(0, 4 - WidestFrame(*e) / 100);
    int32_t scan = 0;
    for (int32_t q = 0; q < quantity; ++q) {
      while (scan < count && keys[scan].index != index) ++scan;
      if (scan >= count) break;
      const int32_t v = scan + 1;
      ++scan;
      // v is the item's rank, 1 to total. With 10 items, rank 1 lands in row 320 and rank 10 in
      // row 2975. total cannot be 0 here, since this element has a quantity.
      const int32_t row = v * kElementRows / total + kElementFirstRow;
      const int32_t lane = Draw(2 * spread + 1) - spread + 4;
      ElementCell& cell = track->elementGrid[row][lane];
      cell.present = 1;
      cell.element = e;
      cell.inBubble = e->behaviourAndQuantity == kElementRecoger && flying ? 1 : 0;
    }
  }
  std::free(keys);
}

void PlaceOpponents() {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  int32_t types = 0;
  for (const OpponentType* t = track->opponentTypes; t; t = t->next) ++types;
  const int32_t count = std::min(track->opponentCount, kMaxOpponents);
  const bool flying = track->vehicleKind == kVehicleAvion || track->vehicleKind == kVehicleNave;
  // Without a kind to draw from there is nothing to place.
  for (int32_t i = 0; i < count && types > 0; ++i) {
    Opponent& o = track->opponents[i];
    o = Opponent{};
    int32_t pick = Draw(types);
    OpponentType* type = track->opponentTypes;
    while (pick-- > 0) type = type->next;
    o.type = type;
    // Takes 80 to 99 parts in 160 of the kind's speed, negated: 320 gives -160 to -198.
    o.speed = -(((Draw(20) + 80) * type->speed) / 160);
    o.lateral = flying ? static_cast<float>(Draw(3001) - 1500) * 0.001f
                       : static_cast<float>(Draw(6001) - 3000) * 0.001f;
    // Even spacing from 0: four opponents start at 0, 9300, 18600 and 27900.
    o.position = static_cast<float>(i * kOpponentSpread) / static_cast<float>(count);
    o.voice = -1;
    o.lastSoundDistance = kSilentDistance;
  }
  track->activeOpponentVoices = 0;
}

// Overwrites whatever the earlier steps put in rows 3000 to 3099. The copy is shallow: a cell and
// its duplicate point to the same image set or element.
void CopyTrackWrapRows() {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  std::memcpy(track->roadsideGrid[kTrackLoopRows], track->roadsideGrid[0],
              sizeof(RoadsideCell) * kRoadsideColumns * kTrackWrapRows);
  std::memcpy(track->elementGrid[kTrackLoopRows], track->elementGrid[0],
              sizeof(ElementCell) * kElementLanes * kTrackWrapRows);
  std::memcpy(&track->curveTable[kTrackLoopSubSteps], &track->curveTable[0],
              sizeof(CurveSlope) * kTrackWrapRows * kSubStepsPerRow);
}
