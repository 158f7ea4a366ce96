/*
 * Checks the rules of the image table: slot choice, sharing, reference counts, groups, deferred
 * loads, transparency masks, overlap tests and image information. Loads and frees go through the
 * driver table, where three slots lead to small fakes and the others only record their calls. A
 * fake load describes its source to BeginImageLoad, which picks or shares a record, and the fake
 * attaches a surface only when it is handed a record to fill. A free goes to ReleaseImageRecord,
 * which calls back to drop the surface when the last reference goes. Handles count from 1 and
 * slots from 0, so the first image in an empty table is handle 1 in slot 0.
 */
#include "engine/graphics/image_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "tests/support/recording_driver.h"

namespace {

// A driver over the recorder: file loads, blank images and FreeImage go
// through the table's common rules, every other slot is only recorded.
struct FakeDriver {
  // Counts only surfaces that were really attached; releasing a record without one adds nothing.
  int surfacesReleased = 0;
  std::vector<int> freed;  // the handles FreeImage was given
};

// Shared by the fakes and the tests; SetUp resets it, so counts start from zero in each test.
FakeDriver fake;
// Only its address is used. A record that points here has been loaded, and one with a null surface
// has not.
int fakeSurface;

// Handed to ReleaseImageRecord as its callback. It runs when the last reference goes, not on each
// free of a shared image.
void ReleaseSurface(GFXImage* record) {
  if (record->surface != nullptr) fake.surfacesReleased++;
  record->surface = nullptr;
}

int FakeFreeImage(ImageHandle* image) {
  // The handle is noted before the release, because a successful release writes -1 into the
  // caller's variable. Refused handles are noted as well.
  fake.freed.push_back(*image);
  return ReleaseImageRecord(image, ReleaseSurface);
}

ImageHandle FakeLoadImageFromFile(const char* path, uint32_t flags, int hotX, int hotY) {
  // A missing file fails when it is read, so a deferred load still succeeds.
  if ((flags & kImageLoadDeferred) == 0 && std::strcmp(path, "missing.bmp") == 0) {
    // SetGraphicsLastError hands back the code it is given, so the failure is both stored and
    // returned.
    return SetGraphicsLastError(-18);
  }
  GFXImageSource source;
  source.kind = kImageSourceFile;
  source.name = path;
  source.width = 4;
  source.height = 3;
  source.bits = 16;
  source.hotX = hotX;
  source.hotY = hotY;
  // Stays null when there is nothing to load now, that is, when the image is shared with an
  // earlier load or deferred. Without the test for null below, those cases would write through a
  // null pointer.
  GFXImage* record = nullptr;
  ImageHandle image = BeginImageLoad(source, flags, &record);
  if (record != nullptr) record->surface = &fakeSurface;
  return image;
}

ImageHandle FakeCreateImage(GFXColor fill, int, uint16_t width, uint16_t height, uint32_t flags,
                            int hotX, int hotY) {
  // A blank source carries no name, only its size, hot spot and fill colour.
  GFXImageSource source;
  source.kind = kImageSourceBlank;
  source.width = width;
  source.height = height;
  source.hotX = hotX;
  source.hotY = hotY;
  source.fillColor = fill;
  GFXImage* record = nullptr;
  ImageHandle image = BeginImageLoad(source, flags, &record);
  if (record != nullptr) record->surface = &fakeSurface;
  return image;
}

class ImageTable : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeDriver{};
    // The recorder fills the whole table, so it has to come before the three slots that are
    // replaced below.
    InstallRecordingDriver();
    GraphicsDriverTable.FreeImage = FakeFreeImage;
    GraphicsDriverTable.LoadImageFromFile = FakeLoadImageFromFile;
    GraphicsDriverTable.CreateImage = FakeCreateImage;
    ASSERT_EQ(CreateImageTable(), 0);
  }
  void TearDown() override {
    // The table is destroyed while the fake slots are still in place; only then does the null
    // driver come back. Some tests have destroyed the table themselves, so a second destroy must
    // do no harm.
    DestroyImageTable();
    FillNullDriverTable();
  }

  static ImageHandle Blank(int width, int height, uint32_t flags = 0, int hotX = 0, int hotY = 0) {
    // The slot takes 16-bit sizes, so a negative width would arrive as a large positive one. That
    // is why the size test calls BeginImageLoad directly.
    return GraphicsDriverTable.CreateImage(0, 0, static_cast<uint16_t>(width),
                                           static_cast<uint16_t>(height), flags, hotX, hotY);
  }

  // A blank image whose key mask marks solid where solid(x, y) holds; the
  // key point is the first transparent pixel.
  static ImageHandle Masked(int width, int height, const std::function<bool(int, int)>& solid,
                            int hotX = 0, int hotY = 0) {
    ImageHandle image = Blank(width, height, 0, hotX, hotY);
    GFXImage* record = GetImageRecord(image);
    // One byte per pixel, 1 for solid and 0 for transparent, with a row stride equal to the width.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        bool on = solid(x, y);
        pixels[static_cast<size_t>(y) * width + x] = on ? 1 : 0;
        // A new record has its key at -1, so only the first transparent pixel is taken. Its value
        // is 0, which makes every 0 pixel transparent. If solid holds everywhere the key stays at
        // -1 and the image gets no mask at all.
        if (!on && record->keyX < 0) {
          record->keyX = x;
          record->keyY = y;
        }
      }
    }
    // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(UpdateImageKeyMask(record, pixels.data(), pixels.size(), width, 1), 0);
    return image;
  }

  static int CallsTo(int slot) {
    int count = 0;
    for (const RecordedCall& call : GetRecordedCalls()) count += call.slot == slot ? 1 : 0;
    return count;
  }

  // Gives the latest call to the slot, or null if there was none. The pointer leads into the
  // recorder's list, so read it before anything else is recorded or the list is cleared.
  static const RecordedCall* LastCallTo(int slot) {
    const RecordedCall* found = nullptr;
    for (const RecordedCall& call : GetRecordedCalls()) {
      if (call.slot == slot) found = &call;
    }
    return found;
  }
};

// ---- slot choice and sharing ------------------------------------------------

struct ShareCase {
  // Each row describes two loads made one after the other; shared says whether the second must
  // come back with the handle of the first.
  const char* what;
  int kind1;
  const char* name1;
  const char* archive1;
  uint32_t flags1;
  int kind2;
  const char* name2;
  const char* archive2;
  uint32_t flags2;
  bool shared;
};

TEST_F(ImageTable, SharesOnlyImagesLoadedWithShareFromTheSameSource) {
  // Sharing needs the share flag on both loads, the same kind and the same name, compared without
  // regard to case. The second name also has to match for kinds 1 and 3, but is ignored for kind
  // 2. Blank images have no name to compare.
  const ShareCase cases[] = {
      {"same name, other case", 0, "Boton", nullptr, kImageLoadShare, 0, "BOTON", nullptr,
       kImageLoadShare, true},
      {"first without share", 0, "boton", nullptr, 0, 0, "boton", nullptr, kImageLoadShare, false},
      {"second without share", 0, "boton", nullptr, kImageLoadShare, 0, "boton", nullptr, 0, false},
      {"other kind", 0, "boton", nullptr, kImageLoadShare, 2, "boton", nullptr, kImageLoadShare,
       false},
      {"entry in another archive", 1, "coche", "uno.gfx", kImageLoadShare, 1, "coche", "dos.gfx",
       kImageLoadShare, false},
      {"entry in the same archive", 1, "coche", "UNO.GFX", kImageLoadShare, 1, "Coche", "uno.gfx",
       kImageLoadShare, true},
      {"member in another archive", 3, "coche", "uno.ff", kImageLoadShare, 3, "coche", "dos.ff",
       kImageLoadShare, false},
      {"files ignore the second name", 2, "a.bmp", nullptr, kImageLoadShare, 2, "A.BMP", "x",
       kImageLoadShare, true},
      {"blank images never share", 4, nullptr, nullptr, kImageLoadShare, 4, nullptr, nullptr,
       kImageLoadShare, false},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each row makes the first handle 1, and a second image of its own 2.
    DestroyImageTable();
    ASSERT_EQ(CreateImageTable(), 0);
    GFXImageSource first{.kind = c.kind1, .name = c.name1, .secondName = c.archive1, .width = 2,
                         .height = 2};
    GFXImageSource second{.kind = c.kind2, .name = c.name2, .secondName = c.archive2, .width = 2,
                          .height = 2};
    GFXImage* record = nullptr;
    ImageHandle a = BeginImageLoad(first, c.flags1, &record);
    ASSERT_EQ(a, 1);
    EXPECT_NE(record, nullptr);
    // The variable still holds the record of the first load, so the null expected for a shared
    // image proves that BeginImageLoad writes it.
    ImageHandle b = BeginImageLoad(second, c.flags2, &record);
    if (c.shared) {
      EXPECT_EQ(b, a);
      EXPECT_EQ(record, nullptr) << "a shared image is not loaded again";
      EXPECT_EQ(GetImageRecord(a)->referenceCount, 2);
    } else {
      EXPECT_EQ(b, 2);
      EXPECT_EQ(GetImageRecord(a)->referenceCount, 1);
    }
  }
}

TEST_F(ImageTable, SharedImageStaysUntilItsLastFree) {
  // The two names differ only in case, and the second load asks for another hot spot, which a
  // shared load does not take over.
  ImageHandle a = GraphicsDriverTable.LoadImageFromFile("pista.bmp", kImageLoadShare, 1, 2);
  ImageHandle b = GraphicsDriverTable.LoadImageFromFile("PISTA.BMP", kImageLoadShare, 0, 0);
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, a);
  EXPECT_EQ(GetImageRecord(a)->hotX, 1) << "the shared load reads nothing";

  // Each holder frees through a variable of its own. The variable turns to -1 even when the image
  // lives on for another holder, so the record is looked at through a.
  ImageHandle variable = a;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&variable), 0);
  EXPECT_EQ(variable, -1);
  EXPECT_NE(GetImageRecord(a)->flags & kImageFlagInUse, 0u);
  EXPECT_EQ(GetImageRecord(a)->surface, &fakeSurface);
  EXPECT_EQ(fake.surfacesReleased, 0);

  variable = b;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&variable), 0);
  EXPECT_EQ(variable, -1);
  // The last free empties the record: no flags, no name, and the surface released once.
  EXPECT_EQ(GetImageRecord(a)->flags, 0u);
  EXPECT_EQ(GetImageRecord(a)->name, nullptr);
  EXPECT_EQ(fake.surfacesReleased, 1);
}

TEST_F(ImageTable, RecordSetUpKeepsLoadFlagsAndSource) {
  const uint32_t palette[256] = {0x11223344u, 0x55667788u};
  GFXImageSource source{.kind = kImageSourceGFXEntry, .name = "coche", .secondName = "uno.gfx",
                        .width = 8, .height = 9, .bits = 8, .hotX = 3, .hotY = 4,
                        .palette = palette};
  // The last two bits sit on either side of a limit: bit 23 is kept in the record and bit 24 is
  // dropped. The group request comes back as kImageFlagGroup.
  const uint32_t flags = kImageLoadKeepPixels | kImageLoadGroup | 0x00800000u | 0x01000000u;
  GFXImage* record = nullptr;
  ImageHandle image = BeginImageLoad(source, flags, &record);
  ASSERT_EQ(image, 1);
  EXPECT_EQ(record->flags, kImageFlagInUse | kImageFlagGroup | kImageLoadKeepPixels | 0x00800000u)
      << "bits 24-28 are not kept";
  EXPECT_STREQ(record->name, "coche");
  // Same text at another address: the record has its own copy of the name, so a caller's string
  // need not outlive the load.
  EXPECT_NE(record->name, source.name);
  EXPECT_STREQ(record->secondName, "uno.gfx");
  EXPECT_EQ(record->keyX, -1);
  EXPECT_EQ(record->keyY, -1);
  EXPECT_EQ(record->referenceCount, 1);
  EXPECT_EQ(record->loadFlags, 0u) << "only deferred loads keep their whole flags";
  ASSERT_NE(record->palette, nullptr);
  EXPECT_NE(record->palette, palette) << "the palette is copied";
  EXPECT_EQ(record->palette[1], 0x55667788u);

  // Caller's pixels keep the caller's palette and buffer, and the free leaves them.
  uint8_t pixels[4] = {};
  GFXImageSource own{.kind = kImageSourcePixels, .width = 2, .height = 2, .palette = palette,
                     .pixels = pixels, .pixelFormat = kGFXFormatPalette8};
  // Here the palette and the pixels are the caller's own pointers, so the caller has to keep both
  // alive as long as the image.
  ImageHandle second = BeginImageLoad(own, 0, &record);
  EXPECT_EQ(record->palette, palette);
  EXPECT_EQ(record->keptPixels, pixels);
  EXPECT_EQ(GetImagePixelBuffer(second), pixels);
  EXPECT_EQ(GetImagePixelFormat(second), kGFXFormatPalette8);
  // The first image asked for kImageLoadKeepPixels, but its source brought no pixels, so there is
  // no format to report.
  EXPECT_EQ(GetImagePixelFormat(image), 0) << "no kept pixels";
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&second), 0);  // must not free the caller's memory
}

TEST_F(ImageTable, SizeIsCheckedBeforeTheRecordIsTouched) {
  // Each side has to lie between 1 and 8192, and each row breaks just one of the two.
  const int sizes[][2] = {{0, 5}, {5, 0}, {8193, 5}, {5, 8193}, {-1, 5}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << "size " << size[0] << " x " << size[1]);
    GFXImageSource source{.kind = kImageSourceFile, .name = "x.bmp", .width = size[0],
                          .height = size[1]};
    // A caller that does not need the record may pass null for it.
    EXPECT_EQ(BeginImageLoad(source, 0, nullptr), -34);
    EXPECT_EQ(GetGraphicsLastError(), -34);
  }
  // No slot was used up by the refused loads: the first one is still free and has no name.
  EXPECT_EQ(FindFreeImageSlot(), 0);
  EXPECT_EQ(GetImageRecordAt(0)->name, nullptr);
  // The largest size allowed, and it gets the first handle.
  EXPECT_EQ(Blank(8192, 8192), 1);
}

TEST_F(ImageTable, The1025thImageIsRefused) {
  // The table fills from its start, so the handles run from 1 to kImageTableSize without a gap.
  for (int i = 1; i <= kImageTableSize; ++i) ASSERT_EQ(Blank(1, 1), i);
  EXPECT_EQ(FindFreeImageSlot(), -1);
  EXPECT_EQ(Blank(1, 1), -49);
  EXPECT_EQ(GetGraphicsLastError(), -49);
  // The shared path still answers when the table is full.
  ImageHandle variable = 700;
  // This opens a single hole. The first shared load takes it and gets handle 700, the second finds
  // that image and needs no slot, and the same load without the share flag needs a new record and
  // is refused.
  ASSERT_EQ(GraphicsDriverTable.FreeImage(&variable), 0);
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFile("a.bmp", kImageLoadShare, 0, 0), 700);
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFile("a.bmp", kImageLoadShare, 0, 0), 700);
  EXPECT_EQ(GraphicsDriverTable.LoadImageFromFile("a.bmp", 0, 0, 0), -49);
}

TEST_F(ImageTable, FreeImageRefusesBadHandlesAndLeavesTheVariable) {
  // A handle is only a position in the table. Once freed it becomes valid again as soon as another
  // image takes that record, so the second image has to be freed too before the handle is stale
  // for the checks below.
  ImageHandle stale = Blank(2, 2);
  ImageHandle copy = stale;
  ASSERT_EQ(GraphicsDriverTable.FreeImage(&copy), 0);
  ImageHandle live = Blank(2, 2, 0, 0, 0);  // reuses the stale handle's record
  ASSERT_EQ(live, stale);
  // Sits in the record next to the stale one, to show that no refused free touches it.
  ImageHandle other = Blank(2, 2);
  copy = live;
  ASSERT_EQ(GraphicsDriverTable.FreeImage(&copy), 0);  // stale again

  // Zero, a freed variable's -1, one past the end, a freed record and a screen buffer: each is
  // refused with the same code.
  const ImageHandle bad[] = {0, -1, kImageTableSize + 1, stale, GFX_BACK_BUFFER};
  for (ImageHandle handle : bad) {
    SCOPED_TRACE(handle);
    ImageHandle variable = handle;
    EXPECT_EQ(GraphicsDriverTable.FreeImage(&variable), -52);
    EXPECT_EQ(GetGraphicsLastError(), -52);
    // A refused free does not write -1 into the variable, unlike a successful one.
    EXPECT_EQ(variable, handle);
  }
  EXPECT_NE(GetImageRecord(other)->flags & kImageFlagInUse, 0u) << "a bad free hits no neighbour";
  // A null handle pointer is refused as well, before the null callback could matter.
  EXPECT_EQ(ReleaseImageRecord(nullptr, nullptr), -52);
}

// ---- groups -----------------------------------------------------------------

TEST_F(ImageTable, FreeAllImagesFreesTheGroupOneReferenceEach) {
  const uint32_t group = kImageLoadGroup | kImageLoadShare;
  // Loaded twice, so this image holds two references, while the next one holds a single reference.
  ImageHandle shared = GraphicsDriverTable.LoadImageFromFile("cielo.bmp", group, 0, 0);
  ASSERT_EQ(GraphicsDriverTable.LoadImageFromFile("cielo.bmp", group, 0, 0), shared);
  ImageHandle single = Blank(3, 3, kImageLoadGroup);
  ImageHandle kept = Blank(3, 3);

  EXPECT_EQ(FreeAllImages(), 0);
  // Each image of the group is freed once, in table order, whatever its count. The shared one
  // therefore drops from 2 to 1 and stays in use.
  EXPECT_EQ(fake.freed, (std::vector<int>{shared, single}));
  EXPECT_EQ(GetImageRecord(shared)->referenceCount, 1);
  EXPECT_NE(GetImageRecord(shared)->flags & kImageFlagInUse, 0u);
  EXPECT_EQ(GetImageRecord(single)->flags, 0u);
  EXPECT_NE(GetImageRecord(kept)->flags & kImageFlagInUse, 0u);

  // A second pass takes the last reference of the shared image. Images outside the group are left
  // alone by both passes.
  EXPECT_EQ(FreeAllImages(), 0);
  EXPECT_EQ(GetImageRecord(shared)->flags, 0u);
  EXPECT_NE(GetImageRecord(kept)->flags & kImageFlagInUse, 0u);
}

TEST_F(ImageTable, ReleaseEveryImageFreesSharedImagesWhole) {
  ImageHandle shared = GraphicsDriverTable.LoadImageFromFile("a.bmp", kImageLoadShare, 0, 0);
  GraphicsDriverTable.LoadImageFromFile("a.bmp", kImageLoadShare, 0, 0);
  ImageHandle other = Blank(2, 2, kImageLoadGroup);
  // Unlike FreeAllImages this looks at neither the group flag nor the reference count: the image
  // with two references goes in one call.
  ReleaseEveryImage();
  EXPECT_EQ(fake.freed, (std::vector<int>{shared, other}));
  EXPECT_EQ(fake.surfacesReleased, 2);
  EXPECT_EQ(FindFreeImageSlot(), 0);
  EXPECT_EQ(GetImageRecord(shared)->flags, 0u);
}

TEST_F(ImageTable, OperationsNeedAnOpenTable) {
  DestroyImageTable();
  EXPECT_EQ(FreeAllImages(), -1);
  // The 7 shows that the count is written even on failure. Since 0 is also the answer for an open
  // table with nothing deferred, only the last error tells the two apart.
  int count = 7;
  EXPECT_EQ(CountDeferredImages(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(GetGraphicsLastError(), -1);
  EXPECT_EQ(LoadNextDeferredImage(), -1);
  EXPECT_EQ(GetImageRecord(1), nullptr);
  EXPECT_EQ(Blank(2, 2), -1);
  // With no table a pixel counts as transparent, not solid.
  EXPECT_EQ(TestImageMaskPixel(1, 0, 0), 0);
}

// ---- deferred loads ---------------------------------------------------------

TEST_F(ImageTable, DeferredLoadKeepsItsHandleAndLoadsLater) {
  const uint32_t flags = kImageLoadDeferred | kImageLoadGroup | kImageLoadShare;
  // Takes the first slot, so the deferred image is not at the start of the table and a load that
  // went to a wrong slot would show.
  ImageHandle first = Blank(5, 5);
  ImageHandle image = GraphicsDriverTable.LoadImageFromFile("meta.bmp", flags, 2, 1);
  ASSERT_EQ(image, first + 1);
  // Sharing works while the image is still waiting, and adds the second reference.
  ASSERT_EQ(GraphicsDriverTable.LoadImageFromFile("meta.bmp", flags, 0, 0), image);
  GFXImage* record = GetImageRecord(image);
  EXPECT_EQ(record->surface, nullptr) << "nothing is loaded yet";
  EXPECT_EQ(record->loadFlags, flags);
  EXPECT_NE(record->flags & kImageFlagDeferred, 0u);
  // Set on the waiting record, as there is no surface yet. The load has to carry them over and
  // pass them to the driver once the image exists.
  record->filter = 2;
  record->wrap = 1;
  int count = 0;
  EXPECT_EQ(CountDeferredImages(&count), 1);
  EXPECT_EQ(count, 1);

  // Leaves only the calls made by the deferred load itself for the checks below.
  ClearRecordedCalls();
  EXPECT_EQ(LoadNextDeferredImage(), 0);
  EXPECT_EQ(GetGraphicsLastError(), 0);
  // Back at -1 once the load is over, as it also is after a failed load.
  EXPECT_EQ(GetDeferredSlotOverride(), -1);
  EXPECT_EQ(record->surface, &fakeSurface);
  EXPECT_EQ(record->flags & kImageFlagDeferred, 0u);
  EXPECT_NE(record->flags & kImageFlagGroup, 0u);
  EXPECT_NE(record->flags & kImageLoadShare, 0u);
  // The hot spot is the one from the first call, not the 0, 0 of the shared one.
  EXPECT_EQ(record->hotX, 2);
  EXPECT_EQ(record->hotY, 1);
  EXPECT_STREQ(record->name, "meta.bmp");
  EXPECT_EQ(record->referenceCount, 2) << "both shared loads keep their reference";
  const RecordedCall* filter = LastCallTo(kGFXSlotSetImageFilter);
  const RecordedCall* wrap = LastCallTo(kGFXSlotSetImageWrap);
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(wrap, nullptr);
  // The recorded integers are the handle and then the value set while the image was waiting.
  EXPECT_EQ(filter->integers, (std::vector<int64_t>{image, 2}));
  EXPECT_EQ(wrap->integers, (std::vector<int64_t>{image, 1}));
  // The count is also the return value, so the pointer may be null.
  EXPECT_EQ(CountDeferredImages(nullptr), 0);
  EXPECT_EQ(LoadNextDeferredImage(), -51);
  EXPECT_EQ(GetGraphicsLastError(), -51);

  // Both references have to be freed before the record is empty, which shows that the load did not
  // reset the count to 1.
  ImageHandle variable = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&variable), 0);
  variable = image;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&variable), 0);
  EXPECT_EQ(record->flags, 0u);
}

TEST_F(ImageTable, DeferredLoadsRunInTableOrderOneByOne) {
  ImageHandle a = GraphicsDriverTable.LoadImageFromFile("a.bmp", kImageLoadDeferred, 0, 0);
  // A blank image can be deferred too. Its size has to survive in the record until the load, which
  // the last two checks confirm.
  ImageHandle b = Blank(6, 7, kImageLoadDeferred);
  EXPECT_EQ(CountDeferredImages(nullptr), 2);
  // Each call loads a single image, the one with the lowest slot first.
  EXPECT_EQ(LoadNextDeferredImage(), 0);
  EXPECT_EQ(GetImageRecord(a)->surface, &fakeSurface);
  EXPECT_EQ(GetImageRecord(b)->surface, nullptr);
  EXPECT_EQ(CountDeferredImages(nullptr), 1);
  EXPECT_EQ(LoadNextDeferredImage(), 0);
  EXPECT_EQ(GetImageRecord(b)->surface, &fakeSurface);
  EXPECT_EQ(GetImageRecord(b)->width, 6);
  EXPECT_EQ(GetImageRecord(b)->height, 7);
}

TEST_F(ImageTable, FailedDeferredLoadGivesTheRecordUp) {
  ImageHandle image = GraphicsDriverTable.LoadImageFromFile("missing.bmp", kImageLoadDeferred, 0, 0);
  ASSERT_EQ(image, 1);
  EXPECT_EQ(LoadNextDeferredImage(), -18);
  EXPECT_EQ(GetGraphicsLastError(), -18);
  // The failed image is dropped and not kept for another try, so nothing is left to count and the
  // next call answers -51.
  EXPECT_EQ(GetImageRecord(image)->flags, 0u);
  EXPECT_EQ(GetDeferredSlotOverride(), -1);
  EXPECT_EQ(CountDeferredImages(nullptr), 0);
  EXPECT_EQ(LoadNextDeferredImage(), -51);
}

TEST_F(ImageTable, DeferredArchiveLoadsUseTheObjectOrReopenByName) {
  // slot is the driver entry that the deferred load is expected to call for this kind of source.
  struct Case {
    int kind;
    bool object;
    int slot;
  };
  // With an archive object the load goes through the entry or member slot; without one it goes
  // through the slot that opens the archive by its name. A resource has a single way.
  const Case cases[] = {
      {kImageSourceGFXEntry, true, kGFXSlotLoadImageFromGFXEntry},
      {kImageSourceGFXEntry, false, kGFXSlotLoadImageFromGFXFile},
      {kImageSourceFastFileMember, true, kGFXSlotLoadImageFromFastFileMember},
      {kImageSourceFastFileMember, false, kGFXSlotLoadImageFromFastFile},
      {kImageSourceResource, false, kGFXSlotLoadImageFromResource},
  };
  // Stands for an open archive; only its address is compared.
  int archiveObject = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    GFXImageSource source{.kind = c.kind, .name = "coche", .secondName = "uno.pak",
                          .archive = c.object ? &archiveObject : nullptr, .width = 4,
                          .height = 4, .hotX = 5, .hotY = 6};
    ImageHandle image = BeginImageLoad(source, kImageLoadDeferred | kImageLoadKeepPixels, nullptr);
    ASSERT_GT(image, 0);
    ClearRecordedCalls();
    // The recorder loads nothing, so it is told to answer with the handle the image already has,
    // as a successful load would.
    SetRecordedAnswer(c.slot, image);
    EXPECT_EQ(LoadNextDeferredImage(), 0);
    const RecordedCall* load = LastCallTo(c.slot);
    ASSERT_NE(load, nullptr);
    // The image's own name is the last text in each of these calls; where the archive is opened by
    // name, that name comes first.
    EXPECT_EQ(load->texts.back(), "coche");
    if (c.kind != kImageSourceResource) {
      if (c.object) {
        EXPECT_EQ(load->pointers, (std::vector<const void*>{&archiveObject}));
      } else {
        EXPECT_EQ(load->texts.front(), "uno.pak");
      }
    }
    EXPECT_EQ(load->integers.front(), kImageLoadKeepPixels) << "flags without the deferred bit";
    // A GFX entry gets its hot spot through a separate call after the load, whichever of its two
    // slots was used. The other kinds make no such call.
    EXPECT_EQ(CallsTo(kGFXSlotSetImageHotSpot), c.kind == kImageSourceGFXEntry ? 1 : 0);
    EXPECT_EQ(CountDeferredImages(nullptr), 0);
  }
}

// ---- masks ------------------------------------------------------------------

TEST_F(ImageTable, AlphaMaskRowsAreMostSignificantBitFirstWithAnExtraWord) {
  GFXImageSource source{.kind = kImageSourcePixels, .width = 33, .height = 2,
                        .pixelFormat = kGFXFormatRGBA32};
  GFXImage* record = nullptr;
  ImageHandle image = BeginImageLoad(source, 0, &record);
  std::vector<uint8_t> pixels(33 * 2 * 4, 0);
  // Four bytes per pixel with alpha in the last one, so pixel (32, 0) has its alpha at byte 32 * 4
  // + 3 = 131.
  auto alpha = [&](int x, int y, uint8_t value) { pixels[(y * 33 + x) * 4 + 3] = value; };
  // Alpha 128 is the lowest value that counts as solid; 127 on the next pixel is already
  // transparent.
  alpha(0, 0, 128);
  alpha(1, 0, 127);
  alpha(32, 0, 255);
  alpha(31, 1, 200);
  ASSERT_EQ(BuildImageAlphaMask(record, pixels.data(), pixels.size()), 0);
  // 33 pixels need two words of 32 bits, and one more is added to each row, which makes 3.
  ASSERT_EQ(GetMaskWordsPerRow(33), 3);
  // Column 0 is the top bit of word 0 and column 32 the top bit of word 1. Row 1 starts at word 3,
  // where column 31 is the lowest bit. Words 2 and 5 are the extra ones and stay zero.
  const uint32_t expected[] = {0x80000000u, 0x80000000u, 0, 0x00000001u, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(record->mask[i], expected[i]) << i;
  EXPECT_EQ(TestImageMaskPixel(image, 0, 0), 1);
  EXPECT_EQ(TestImageMaskPixel(image, 1, 0), 0);
  EXPECT_EQ(TestImageMaskPixel(image, 32, 0), 1);
  EXPECT_EQ(TestImageMaskPixel(image, 31, 1), 1);

  // A key change leaves an alpha mask alone.
  uint32_t* mask = record->mask;
  record->keyX = 1;
  record->keyY = 0;
  // Reports success without building anything, so the mask pointer stays the same.
  EXPECT_EQ(UpdateImageKeyMask(record, pixels.data(), pixels.size(), 33 * 4, 4), 0);
  EXPECT_EQ(record->mask, mask);
  // One byte too few for the full image is refused.
  EXPECT_EQ(BuildImageAlphaMask(record, pixels.data(), pixels.size() - 1), -31);
  EXPECT_EQ(record->mask, mask) << "a refused build keeps the old mask";
}

TEST_F(ImageTable, KeyMaskFollowsTheKeyAndTheKeyMaskFlag) {
  // With kImageLoadKeyMask an alpha image takes its mask from the key.
  GFXImageSource source{.kind = kImageSourceBlank, .width = 3, .height = 1,
                        .pixelFormat = kGFXFormatRGBA32};
  GFXImage* record = nullptr;
  ImageHandle image = BeginImageLoad(source, kImageLoadKeyMask, &record);
  // The null pixels are never read: the key-mask flag turns this call into a successful no-op.
  EXPECT_EQ(BuildImageAlphaMask(record, nullptr, 0), 0) << "not an alpha-mask image";
  EXPECT_EQ(record->mask, nullptr);
  const uint16_t pixels[] = {0xF800, 0x07E0, 0xF800};
  // The key names a pixel, not a colour. Pixel (2, 0) holds 0xF800, so column 0 with the same
  // value turns transparent too and only column 1 stays solid.
  record->keyX = 2;
  record->keyY = 0;
  ASSERT_EQ(UpdateImageKeyMask(record, pixels, sizeof pixels, sizeof pixels, 2), 0);
  EXPECT_EQ(TestImageMaskPixel(image, 0, 0), 0);
  EXPECT_EQ(TestImageMaskPixel(image, 1, 0), 1);
  EXPECT_EQ(TestImageMaskPixel(image, 2, 0), 0);

  // Column 3 lies just outside a width of 3. The next call has a short buffer as well and still
  // answers -38, so the key is checked before the buffer size.
  record->keyX = 3;
  EXPECT_EQ(UpdateImageKeyMask(record, pixels, sizeof pixels, sizeof pixels, 2), -38);
  EXPECT_EQ(UpdateImageKeyMask(record, pixels, sizeof pixels - 1, sizeof pixels, 2), -38);
  record->keyX = 0;
  // With the key back inside the image, the missing byte alone gives -31.
  EXPECT_EQ(UpdateImageKeyMask(record, pixels, sizeof pixels - 1, sizeof pixels, 2), -31);
  record->keyX = -1;
  record->keyY = -1;
  ASSERT_EQ(UpdateImageKeyMask(record, pixels, sizeof pixels, sizeof pixels, 2), 0);
  EXPECT_EQ(record->mask, nullptr);
  EXPECT_EQ(TestImageMaskPixel(image, 0, 0), 1) << "no key, no mask: all solid";
}

TEST_F(ImageTable, MaskPixelTestAtTheEdges) {
  // An image without a mask is solid everywhere inside its rectangle and nowhere outside.
  ImageHandle plain = Blank(10, 4);
  ImageHandle masked = Masked(10, 4, [](int x, int y) { return x == 9 || y == 3; });
  struct Case {
    ImageHandle image;
    int x, y, expected;
  };
  // The point (10, 3) lies in a solid row but one past the last column. It has to be turned away
  // by the bounds check, as the mask row has spare bits there.
  const Case cases[] = {
      {plain, 0, 0, 1},   {plain, 9, 3, 1},   {plain, 10, 0, 0},  {plain, 0, 4, 0},
      {plain, -1, 0, 0},  {plain, 0, -1, 0},  {masked, 0, 0, 0},  {masked, 9, 0, 1},
      {masked, 8, 2, 0},  {masked, 0, 3, 1},  {masked, 10, 3, 0}, {masked, 9, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "image " << c.image << " at " << c.x << "," << c.y);
    EXPECT_EQ(TestImageMaskPixel(c.image, c.x, c.y), c.expected)
        << c.image << " at " << c.x << "," << c.y;
  }
}

TEST_F(ImageTable, OverlapAtEdgesWithOneImageMaskedAndOneNot) {
  ImageHandle square = Blank(10, 10);
  // The hot spot is subtracted from the position: placed at (14, 14) this image starts at (9, 9)
  // and touches the last pixel of a square at the origin, while at (15, 5) it starts at column 10
  // and misses.
  ImageHandle centred = Blank(10, 10, 0, 5, 5);
  // Solid only in columns 35-39: the part of its last window that lies
  // beyond a narrow unmasked image must not count.
  ImageHandle rightEdge = Masked(40, 4, [](int x, int) { return x >= 35; });
  // One solid column just past a word boundary, for shifted windows.
  ImageHandle column = Masked(70, 2, [](int x, int) { return x == 64; });
  // Solid only in its last row, for cases where the images meet vertically.
  ImageHandle bottomRow = Masked(8, 8, [](int, int y) { return y == 7; });
  ImageHandle narrow = Blank(10, 4);

  struct Case {
    const char* what;
    ImageHandle a;
    int ax, ay;
    ImageHandle b;
    int bx, by;
    // With 1 the rectangles alone decide; with 0 the masks count as well, and an image without one
    // is solid all over.
    uint8_t flags;
    int expected;
  };
  // narrow is 10 wide, so at 25 it ends at column 34, one short of the solid columns, and at 26 it
  // reaches 35. In the same way 55 reaches column 64 and 54 ends at 63. With column moved to -55
  // its solid column lands on 64 - 55 = 9, the last one of narrow, and with -54 it lands on 10,
  // outside. Two rightEdge images 5 apart have solid columns 35 to 39 and 40 to 44; 4 apart they
  // share column 39.
  const Case cases[] = {
      {"side by side", square, 0, 0, square, 10, 0, 0, 0},
      {"one above the other", square, 0, 0, square, 0, 10, 0, 0},
      {"corner pixel, rectangles", square, 0, 0, square, 9, 9, 1, 1},
      {"corner pixel, no masks", square, 0, 0, square, 9, 9, 0, 1},
      {"hot spot moves the corner in", square, 0, 0, centred, 14, 14, 0, 1},
      {"hot spot moves the corner out", square, 0, 0, centred, 15, 5, 0, 0},
      {"unmasked over transparent columns only", rightEdge, 0, 0, narrow, 20, 0, 0, 0},
      {"same, images swapped", narrow, 20, 0, rightEdge, 0, 0, 0, 0},
      {"unmasked ends one column short", rightEdge, 0, 0, narrow, 25, 0, 0, 0},
      {"unmasked reaches the first solid column", rightEdge, 0, 0, narrow, 26, 0, 0, 1},
      {"same, images swapped", narrow, 26, 0, rightEdge, 0, 0, 0, 1},
      {"unmasked over the last column", rightEdge, 0, 0, narrow, 39, 3, 0, 1},
      {"rectangles count without masks", rightEdge, 0, 0, narrow, 0, 0, 1, 1},
      {"shifted window reaches column 64", column, 0, 0, narrow, 55, 0, 0, 1},
      {"shifted window stops at 63", column, 0, 0, narrow, 54, 0, 0, 0},
      {"window starts at 64", column, 0, 0, narrow, 64, 1, 0, 1},
      {"window starts past 64", column, 0, 0, narrow, 65, 0, 0, 0},
      {"masked image from the left reaches in", column, -55, 0, narrow, 0, 0, 0, 1},
      {"masked image from the left stops short", column, -54, 0, narrow, 0, 0, 0, 0},
      {"both masked, solid parts apart", rightEdge, 0, 0, rightEdge, 5, 0, 0, 0},
      {"both masked, one column shared", rightEdge, 0, 0, rightEdge, 4, 0, 0, 1},
      {"masked bottom row against a square below it", bottomRow, 0, 0, square, 0, 7, 0, 1},
      {"masked bottom row, square above it", bottomRow, 0, 1, square, 0, -3, 0, 0},
      {"bottom rows of two masks meet", bottomRow, 0, 0, bottomRow, 3, 0, 0, 1},
      {"bottom row against transparent rows", bottomRow, 0, 0, bottomRow, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ImagesOverlap(c.a, c.ax, c.ay, c.b, c.bx, c.by, c.flags), c.expected) << c.what;
  }
}

// ---- information ------------------------------------------------------------

TEST_F(ImageTable, ImageInfoForImagesAndScreenBuffers) {
  GFXScreenFormat screen;
  screen.width = 640;
  screen.height = 480;
  screen.bits = 16;
  screen.channelMasks[0] = 0xF800;
  screen.channelMasks[1] = 0x07E0;
  screen.channelMasks[2] = 0x001F;
  // Each pair gives the bits and the shift of the mask above it: 0xF800 is 5 bits at shift 11. The
  // fourth pair is alpha, which this screen does not have.
  screen.layout = {{5, 11}, {6, 5}, {5, 0}, {0, 0}};
  SetScreenBufferFormat(screen);

  for (int buffer : {GFX_BACK_BUFFER, GFX_FRONT_BUFFER}) {
    SCOPED_TRACE(::testing::Message() << "buffer " << buffer);
    GFXImageInfo info;
    // The fill makes a field that GetImageInfo leaves unwritten show up, including those expected
    // to be 0 or null.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(GetImageInfo(buffer, &info), 0);
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 480u);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_EQ(info.pixelFormat, static_cast<uint32_t>(kGFXFormatDisplay));
    // A screen buffer reports a key of 0, where an image without a key holds -1 in its record.
    EXPECT_EQ(info.keyX, 0);
    EXPECT_EQ(info.hotY, 0);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.keptPixels, nullptr);
    EXPECT_EQ(info.channelMasks[1], 0x07E0u);
    EXPECT_EQ(info.layout.red.bits, 5);
    EXPECT_EQ(info.layout.red.shift, 11);
    EXPECT_EQ(info.layout.green.bits, 6);
  }

  ImageHandle image = GraphicsDriverTable.LoadImageFromFile("rueda.bmp", 0, 2, 3);
  GFXImage* record = GetImageRecord(image);
  // Written straight into the record, since the fake load sets neither a key nor an alpha channel.
  record->keyX = 1;
  record->keyY = 0;
  record->channelMasks[3] = 0xFF000000u;
  record->layout.alpha = {8, 24};
  GFXImageInfo info{};
  EXPECT_EQ(GetImageInfo(image, &info), 0);
  // The size and depth are those that FakeLoadImageFromFile puts into its source, 4 by 3 at 16
  // bits.
  EXPECT_EQ(info.width, 4u);
  EXPECT_EQ(info.height, 3u);
  EXPECT_EQ(info.bits, 16u);
  EXPECT_EQ(info.keyX, 1);
  EXPECT_EQ(info.keyY, 0);
  EXPECT_EQ(info.hotX, 2);
  EXPECT_EQ(info.hotY, 3);
  EXPECT_STREQ(info.name, "rueda.bmp");
  // A plain file load gives no second name, so none is reported.
  EXPECT_EQ(info.secondName, nullptr);
  EXPECT_EQ(info.channelMasks[3], 0xFF000000u);
  EXPECT_EQ(info.layout.alpha.bits, 8);
  EXPECT_EQ(info.layout.alpha.shift, 24);
}

}  // namespace
