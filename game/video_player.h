// The video player screen: a list of videos with transport controls.
#pragma once

struct VideoNode;

// voiceFile is spoken on entry; buttons 1 shows the list's buttons. 1
// continue, 1000 leave.
int ShowVideoPlayer(VideoNode* videos, const char* voiceFile, int buttons);
