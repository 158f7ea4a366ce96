// A box's challenge: its introduction, its videos and a quiz of four
// picture answers. Its result opens the box's hidden actions; its bonus
// seconds are added to the race time.
#pragma once

struct BoxRecord;

enum ChallengeResult : int {
  kChallengeNone = -1,  // the box has no challenge
  kChallengeFailed = 0,
  kChallengePassed = 1,
};

// RunBoxChallenge's own answer besides the quiz's 1 or 0.
constexpr int kChallengeLeft = 1000;

// 1 or 0 (the quiz's answer) with *result and *bonusSeconds written, or 1000
// (left through the quit pop-up; neither is written). Main thread only.
int RunBoxChallenge(BoxRecord* box, int* result, int* bonusSeconds);
