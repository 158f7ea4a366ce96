// The level's briefing before its first race of a box: the level's picture,
// its looped video at (285, 58), its spoken instructions, a continue and an
// exit button.
//
// Rules: the screen loop of every screen, with the video drawn after the
// buttons; a leave request pauses the video and the voice, and a no in the
// quit pop-up resumes both where they stopped. Its faults end the program
// with -9011 to -9015; a video the data set lacks is left out. Main thread
// only.
#pragma once

// 1 continue, 1000 leave (the quit pop-up answered yes).
int ShowLevelBriefing();
