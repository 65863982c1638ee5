// The five stage pictures: scenery and terrain at once. Every pixel that is not pure black is
// ground; black is air, through which the sky shows.
#pragma once

#include "image.h"

namespace assetgen {

struct StartPoint {
    int x;
    int y;
};

constexpr int kStageCount = 5;
constexpr int kStageWidth = 2000;
constexpr int kStageHeight = 720;

// Where the game puts the tanks on each stage (the player's and the opponent's anchors).
constexpr StartPoint kPlayerStarts[kStageCount] = {
    {120, 70}, {150, 360}, {210, 430}, {165, 90}, {305, 410}};
constexpr StartPoint kEnemyStarts[kStageCount] = {
    {1430, 70}, {1550, 100}, {1740, 430}, {1767, 210}, {1588, 194}};

// Grassland, desert, snow, cavern, volcano, in the order of play.
Image MakeStage(int index);
const char* StageName(int index);

}  // namespace assetgen
