// Placeholder until the video player screen lands: it continues at once.
#include "game/video_player.h"

int ShowVideoPlayer(VideoNode*, const char*, int) { return 1; }
