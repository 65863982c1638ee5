// Reading the terrain: every pixel of the stage picture that is not black is solid, and so is
// everything outside the picture.
#pragma once

#include "battle/stage.h"
#include "platform/surface.h"

// One acquisition of the stage picture for reading, held for one probe call or flight step.
// A stage without a picture (its load failed) is an empty box of the screen's size: air inside,
// solid outside, so tanks land on its floor and shells bounce off its sides.
class CTerrainReader {
public:
    explicit CTerrainReader(const CStage& stage);
    CTerrainReader(const CTerrainReader&) = delete;
    CTerrainReader& operator=(const CTerrainReader&) = delete;

    // FALSE when the picture exists but refused to be read: the caller then probes nothing.
    BOOL IsReadable() const { return m_bEmptyBox || m_Reader.IsReadable(); }
    BOOL IsSolid(int x, int y) const;

private:
    BOOL m_bEmptyBox;
    CPixelReader m_Reader;
};

// The wall test's thresholds: solid points in the 51 rows of the leading column.
constexpr int kPlayerWallThreshold = 40;
constexpr int kEnemyWallThreshold = 25;
