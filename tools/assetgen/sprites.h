// The frames of the game's three sprite files.
#pragma once

#include <vector>

#include "sprite_file.h"

namespace assetgen {

// Tank frames share one size and hot spot so that the tank never jumps between poses; the
// hot spot is the body's centre and the frame's bottom row is the row the tank stands on.
constexpr int kTankWidth = 36;
constexpr int kTankHeight = 24;
constexpr int kTankHotX = 18;
constexpr int kTankHotY = 12;
// The shell's hot spot is how far its four ground probes reach.
constexpr int kShellSize = 7;
constexpr int kShellHot = 3;
constexpr int kMarkerSize = 9;
// Half the blast box: with the tank's hit box it makes a direct hit cost 50 to 60 points.
constexpr int kBlastHalf = 20;

// Where the heads-up display puts things, on screen.
constexpr int kPanelTop = 382;
constexpr int kDialX = 72, kDialY = 430, kDialRadius = 35;
constexpr int kReadoutX = 62, kReadoutY = 450;
constexpr int kBarX = 245;
constexpr int kPlayerBarY = 433, kPowerBarY = 441, kEnemyBarY = 460;
constexpr int kPowerUnitStep = 10;
// The duel's panel: a socket per stage won beside each bar. Its banners are taller than the
// designed ones, for the tally's row, on which the game draws the numbers (at the screen's
// centre plus and minus the gap) and the dash.
constexpr int kPipX = 562, kPipSpacing = 11;
constexpr int kDuelBannerHeight = 200;
constexpr int kDuelTallyY = 268, kDuelTallyGap = 44;

std::vector<SpriteFrame> MakeTankFrames();   // "Player.Spr", 16 frames
std::vector<SpriteFrame> MakeBlastFrames();  // "dum.Spr", 10 frames
std::vector<SpriteFrame> MakeUiFrames();     // "ETC.Spr", 11 frames
std::vector<SpriteFrame> MakeDuelFrames();   // "Duel.Spr", 36 frames

}  // namespace assetgen
