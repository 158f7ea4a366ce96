/*
 * Turns the text of the media list into MediaFile records, one for each line that is neither empty
 * nor a comment. ParseMediaList finds the spaces that end the first three fields, lets Quoted take
 * the content and the optional label, and fills the record before it is appended. The first line
 * that does not fit stops the work with its number on standard error.
 */
#include "tools/sample_data/media_list.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The quoted text starting at line[at] (a '"'); false when it is not closed.
bool Quoted(const std::string& line, size_t at, std::string* out, size_t* end) {
  if (at >= line.size() || line[at] != '"') return false;
  // There is no escape for a quote, so the text ends at the next one.
  const size_t close = line.find('"', at + 1);
  if (close == std::string::npos) return false;
  *out = line.substr(at + 1, close - at - 1);
  *end = close + 1;
  return true;
}

}  // namespace

bool ParseMediaList(const std::string& text, std::vector<MediaFile>* out) {
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    MediaFile file;
    // Each search starts from the one before and passes on npos, so a line with too few fields
    // leaves secondsEnd at npos and is refused before any substr uses these.
    const size_t pathEnd = line.find(' '), kindEnd = pathEnd == std::string::npos ? pathEnd : line.find(' ', pathEnd + 1);
    const size_t secondsEnd = kindEnd == std::string::npos ? kindEnd : line.find(' ', kindEnd + 1);
    size_t at = 0;
    bool ok = secondsEnd != std::string::npos && Quoted(line, secondsEnd + 1, &file.content, &at);
    if (ok && at < line.size()) {
      // The scene word, then its label.
      const size_t sceneEnd = line.find(' ', at + 1);
      ok = line[at] == ' ' && at + 1 < line.size() && line[at + 1] != '"';
      if (ok) file.scene = line.substr(at + 1, sceneEnd == std::string::npos ? std::string::npos : sceneEnd - at - 1);
      if (ok && sceneEnd != std::string::npos) ok = Quoted(line, sceneEnd + 1, &file.label, &at) && at == line.size();
    }
    if (ok) {
      file.path = line.substr(0, pathEnd);
      const std::string kind = line.substr(pathEnd + 1, kindEnd - pathEnd - 1);
      const std::string seconds = line.substr(kindEnd + 1, secondsEnd - kindEnd - 1);
      char* rest = nullptr;
      file.seconds = std::strtod(seconds.c_str(), &rest);
      // The whole field must be a number above zero: 12s stops strtod at the s.
      ok = *rest == 0 && file.seconds > 0 && !file.content.empty();
      if (kind == "video") file.kind = MediaKind::kVideo;
      else if (kind == "video-only") file.kind = MediaKind::kVideoOnly;
      else if (kind == "music") file.kind = MediaKind::kMusic;
      else if (kind == "voice") file.kind = MediaKind::kVoice;
      else ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "make_sample_data: qzv.txt line %d not understood\n", number);
      return false;
    }
    out->push_back(std::move(file));
  }
  return true;
}
