// Command-line front end of the archive writers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/archive_writer.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  make_archive fast OUT.DAT [--key K] MEMBER...\n"
    "      General archive. MEMBER is NAME=FILE (stored as NAME) or FILE (stored\n"
    "      under FILE as written). K is a 32-bit number, decimal or 0x hex; 0,\n"
    "      the default, stores the data plain.\n"
    "  make_archive gfx OUT.DAT [--layout old|2|3] ENTRY...\n"
    "      Image archive (default layout 3). Each ENTRY is --entry NAME followed\n"
    "      by its options:\n"
    "        --data FILE          picture data (required)\n"
    "        --size WxH           width and height in pixels (required)\n"
    "        --bits N             8, 16, 24 or 32 (default 24)\n"
    "        --coding raw|jpeg|zlib\n"
    "                             raw (default): FILE holds the pixel rows, top\n"
    "                             row first, W*H*N/8 bytes; zlib: the same rows,\n"
    "                             packed here (layout 3 only); jpeg: FILE is a\n"
    "                             JFIF stream, stored as it is\n"
    "        --palette FILE       1024 bytes: 256 x (red, green, blue, unused)\n"
    "        --hot X,Y            hot spot (default 0,0)\n"
    "        --colorkey X,Y       colour-key point (default -1,-1: none)\n";

// Exit status 1 stands for a command line that cannot be used; failures while reading or writing
// files return 2. A null problem prints the usage text alone.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "make_archive: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 1;
}

// Reads in chunks, so the size need not be known beforehand. An empty file succeeds with an empty
// vector; failures are reported here, and callers only return their status.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "make_archive: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  out->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells the two
  // apart. It must be asked before fclose.
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "make_archive: cannot read %s\n", path.c_str());
  return ok;
}

// Accepts a number only if it uses up the whole text and lies within min to max; *out is untouched
// otherwise. Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is 8.
bool ParseNumber(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale value would make a good number
  // look bad.
  errno = 0;
  long v = std::strtol(text, &end, 0);
  if (errno || end == text || *end || v < min || v > max) return false;
  *out = v;
  return true;
}

// Splits at the first separator, so 640x480 becomes 640 and 480. With x as separator a hexadecimal
// first number cannot be given: 0x10x20 splits into 0 and 10x20 and is refused. *a may already be
// set when the second half fails.
bool ParsePair(const char* text, char separator, long min, long max, long* a, long* b) {
  const char* mid = std::strchr(text, separator);
  if (!mid) return false;
  std::string first(text, mid);
  return ParseNumber(first.c_str(), min, max, a) && ParseNumber(mid + 1, min, max, b);
}

const char* Describe(int32_t code) {
  switch (code) {
    case kArchiveTooManyMembers: return "too many members for the format";
    case kArchiveNoMembers: return "an image archive needs at least one entry";
    case kArchiveBadName: return "a name is empty or too long for the layout";
    case kArchiveTooLarge: return "the archive would pass 4 GiB";
    case kArchiveBadEntry: return "an entry does not fit its description or layout";
    case kArchiveWriteFailed: return "the output cannot be written";
    case kArchiveCodingFailed: return "the data cannot be packed";
    default: return "failed";
  }
}

int Finish(int32_t code) {
  if (code == 0) return 0;
  std::fprintf(stderr, "make_archive: %s\n", Describe(code));
  return 2;
}

// The arguments start after OUT. The key is used only after the loop, so --key covers the whole
// archive wherever it stands, and the last one wins. Member files are read as they are met, and
// members keep the command-line order.
int MakeFast(int argc, char** argv, const char* out) {
  uint32_t key = 0;
  std::vector<FastArchiveMember> members;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--key") {
      if (++i >= argc) return Usage("--key needs a value");
      char* end = nullptr;
      errno = 0;
      unsigned long long v = std::strtoull(argv[i], &end, 0);
      // Parsing in a wider type lets too large a key be refused instead of cut: 0x100000000 would
      // otherwise become 0, which means plain storage.
      if (errno || end == argv[i] || *end || v > 0xFFFFFFFFull) return Usage("bad key");
      key = static_cast<uint32_t>(v);
      continue;
    }
    FastArchiveMember m;
    // Only the first equals sign separates, so A=b=c stores file b=c as A. A path that itself
    // contains one therefore needs the NAME=FILE form.
    size_t eq = arg.find('=');
    m.name = eq == std::string::npos ? arg : arg.substr(0, eq);
    std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
    if (!ReadWholeFile(path, &m.data)) return 2;
    members.push_back(std::move(m));
  }
  return Finish(WriteFastArchive(out, members, key));
}

// Holds one entry's options until the whole command line is parsed, since they may come in any
// order after --entry. sized records that --size was really given.
struct PendingEntry {
  std::string name, dataPath, palettePath;
  GFXImageDescription description;
  bool sized = false;
};

// Works in two passes: the first collects options into pending entries, the second loads the files
// and builds the archive entries. No input file is opened until every option has been parsed.
int MakeGFX(int argc, char** argv, const char* out) {
  GFXArchiveLayout layout = GFXArchiveLayout::kVersion3;
  std::vector<PendingEntry> pending;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // Every option here takes a value, so the check comes before the option is recognised, and the
    // loop then moves two arguments at a time.
    if (i + 1 >= argc) return Usage((arg + " needs a value").c_str());
    const char* value = argv[++i];
    long a = 0, b = 0;
    if (arg == "--layout") {
      if (!pending.empty()) return Usage("--layout comes before the entries");
      std::string v = value;
      if (v == "old") layout = GFXArchiveLayout::kOld;
      else if (v == "2") layout = GFXArchiveLayout::kVersion2;
      else if (v == "3") layout = GFXArchiveLayout::kVersion3;
      else return Usage("layout is old, 2 or 3");
      continue;
    }
    if (arg == "--entry") {
      pending.push_back(PendingEntry{});
      pending.back().name = value;
      continue;
    }
    if (pending.empty()) return Usage((arg + " before any --entry").c_str());
    // Fetched anew for each option, because push_back for a later --entry may move the elements
    // and leave an older reference dangling.
    PendingEntry& e = pending.back();
    if (arg == "--data") {
      e.dataPath = value;
    } else if (arg == "--palette") {
      e.palettePath = value;
    } else if (arg == "--size") {
      // The limits are those of the uint16_t fields, less zero, so the casts below lose nothing.
      if (!ParsePair(value, 'x', 1, 65535, &a, &b)) return Usage("bad --size");
      e.description.width = static_cast<uint16_t>(a);
      e.description.height = static_cast<uint16_t>(b);
      e.sized = true;
    } else if (arg == "--bits") {
      if (!ParseNumber(value, 8, 32, &a) || (a != 8 && a != 16 && a != 24 && a != 32)) return Usage("bad --bits");
      e.description.bits = static_cast<uint8_t>(a);
    } else if (arg == "--coding") {
      std::string v = value;
      if (v == "raw") e.description.coding = kGFXCodingRaw;
      else if (v == "jpeg") e.description.coding = kGFXCodingJPEG;
      else if (v == "zlib") e.description.coding = kGFXCodingZlib;
      else return Usage("coding is raw, jpeg or zlib");
    } else if (arg == "--hot") {
      if (!ParsePair(value, ',', -32768, 32767, &a, &b)) return Usage("bad --hot");
      e.description.hotX = static_cast<int16_t>(a);
      e.description.hotY = static_cast<int16_t>(b);
    } else if (arg == "--colorkey") {
      if (!ParsePair(value, ',', -32768, 32767, &a, &b)) return Usage("bad --colorkey");
      e.description.keyX = static_cast<int16_t>(a);
      e.description.keyY = static_cast<int16_t>(b);
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  std::vector<GFXArchiveEntry> entries;
  for (const PendingEntry& p : pending) {
    if (p.dataPath.empty() || !p.sized) return Usage(("entry " + p.name + " needs --data and --size").c_str());
    std::vector<uint8_t> payload, palette;
    if (!ReadWholeFile(p.dataPath, &payload)) return 2;
    if (!p.palettePath.empty()) {
      if (!ReadWholeFile(p.palettePath, &palette)) return 2;
      // The exact size also rules out an empty palette, so palette.empty() below can only mean
      // that no --palette was given, which is passed on as null.
      if (palette.size() != 1024) {
        std::fprintf(stderr, "make_archive: %s is not 1024 bytes\n", p.palettePath.c_str());
        return 2;
      }
    }
    GFXArchiveEntry entry;
    // This call is not told the layout; only WriteGFXArchive receives it, so a conflict between an
    // entry and the layout can surface only there.
    int32_t code = MakeGFXEntry(p.name, p.description, payload, palette.empty() ? nullptr : palette.data(), &entry);
    if (code) {
      std::fprintf(stderr, "make_archive: entry %s: %s\n", p.name.c_str(), Describe(code));
      return 2;
    }
    entries.push_back(std::move(entry));
  }
  return Finish(WriteGFXArchive(out, layout, entries));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage(nullptr);
  std::string kind = argv[1];
  // Both makers index their arguments from 0, past the program name, the kind and OUT. With
  // nothing after OUT they get a count of 0 and hand the writer an empty list.
  if (kind == "fast") return MakeFast(argc - 3, argv + 3, argv[2]);
  if (kind == "gfx") return MakeGFX(argc - 3, argv + 3, argv[2]);
  return Usage("the kind is fast or gfx");
}
