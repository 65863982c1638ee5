#include "battle/terrain.h"

#include "battle/battle_state.h"
#include "battle/enemy.h"
#include "battle/player.h"
#include "battle/tank.h"

namespace {

// Settling searches from 9 rows above the foot row to 1 row below it.
constexpr int kSettleRows = 10;
// The wall test counts the leading column from 50 rows above the foot row down to it.
constexpr int kWallRows = 50;

const CSprite* CurrentFrame(const CSprite* pSprites, int nFrame) {
    static const CSprite kNoFrame;
    if (pSprites == nullptr || nFrame < 0 || nFrame >= kPlayerSpriteCount) {
        return &kNoFrame;
    }
    return &pSprites[nFrame];
}

// Moves a tank's y onto the ground below or above its foot row. Returns 1 when none of the
// rows down to the foot row is solid (the tank is in the air).
int SettleOnGround(int x, int32_t* pnY, int nHotY) {
    const int nFoot = *pnY + nHotY;
    int nEnd = nFoot + 1;
    {
        CTerrainReader terrain(g_Stage);
        if (terrain.IsReadable()) {
            for (int r = nEnd - kSettleRows; r <= nEnd; ++r) {
                if (terrain.IsSolid(x, r)) {
                    nEnd = r;
                    break;
                }
            }
        }
    }
    *pnY = nEnd - nHotY + 1;
    return nEnd > nFoot ? 1 : 0;
}

// Whether the terrain ahead is too high to walk into.
BOOL IsWallAhead(int x, int y, int nHotX, int nHotY, int nDirection, int nThreshold) {
    const int nFoot = y + nHotY;
    const int nColumn = nDirection == 0 ? x - nHotX : x + nHotX;
    int nCount = 0;
    CTerrainReader terrain(g_Stage);
    if (!terrain.IsReadable()) {
        return FALSE;
    }
    for (int r = nFoot - kWallRows; r <= nFoot; ++r) {
        if (terrain.IsSolid(nColumn, r)) {
            ++nCount;
        }
    }
    return nCount >= nThreshold ? TRUE : FALSE;
}

}  // namespace

CTerrainReader::CTerrainReader(const CStage& stage)
    : m_bEmptyBox(stage.HasPicture() ? FALSE : TRUE), m_Reader(stage.m_Surface) {}

BOOL CTerrainReader::IsSolid(int x, int y) const {
    if (m_bEmptyBox) {
        return (x < 0 || y < 0 || x >= kViewWidth || y >= kViewHeight) ? TRUE : FALSE;
    }
    return m_Reader.IsSolid(x, y);
}

void CTank::Settle() {
    SettleOnGround(m_nX, &m_nY, CurrentFrame(m_pSprites, m_nFrame)->GetHotY());
}

void CEnemy::Settle() {
    m_bAirborne = SettleOnGround(m_nX, &m_nY, CurrentFrame(m_pSprites, m_nFrame)->GetHotY());
}

void CTank::Step(int nDirection) {
    const CSprite* pFrame = CurrentFrame(m_pSprites, m_nFrame);
    if (IsWallAhead(m_nX, m_nY, pFrame->GetHotX(), pFrame->GetHotY(), nDirection,
                    kPlayerWallThreshold)) {
        return;
    }
    m_nX = nDirection == 0 ? m_nX - m_nSpeed : m_nX + m_nSpeed;
}

void CEnemy::Step(int nDirection) {
    const CSprite* pFrame = CurrentFrame(m_pSprites, m_nFrame);
    if (IsWallAhead(m_nX, m_nY, pFrame->GetHotX(), pFrame->GetHotY(), nDirection,
                    kEnemyWallThreshold)) {
        PickDirection();
        return;
    }
    m_nX = nDirection == 0 ? m_nX - m_nSpeed : m_nX + m_nSpeed;
}
