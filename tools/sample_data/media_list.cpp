#include "tools/sample_data/media_list.h"

#include <cstdio>
#include <cstdlib>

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
    const size_t pathEnd = line.find(' '), kindEnd = line.find(' ', pathEnd + 1);
    const size_t secondsEnd = kindEnd == std::string::npos ? kindEnd : line.find(' ', kindEnd + 1);
    const size_t open = line.find('"'), close = line.rfind('"');
    bool ok = pathEnd != std::string::npos && secondsEnd != std::string::npos && open == secondsEnd + 1 &&
              close == line.size() - 1 && close > open;
    if (ok) {
      file.path = line.substr(0, pathEnd);
      const std::string kind = line.substr(pathEnd + 1, kindEnd - pathEnd - 1);
      const std::string seconds = line.substr(kindEnd + 1, secondsEnd - kindEnd - 1);
      char* rest = nullptr;
      file.seconds = std::strtod(seconds.c_str(), &rest);
      file.content = line.substr(open + 1, close - open - 1);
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
