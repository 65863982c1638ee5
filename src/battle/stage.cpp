#include "battle/stage.h"

#include <algorithm>

#include "battle/battle_state.h"
#include "host/host.h"
#include "platform/display.h"

namespace {

// How close to a screen edge the cursor must come to scroll the view.
constexpr int kScrollMarginLow = 20;
constexpr int kScrollMarginRightX = 620;
constexpr int kScrollMarginBottomY = 460;

// One pan step on one axis from the camera towards the target: at most g_nPanStep pixels and
// never past the target. From inside the world it also stops on the world's edge (0 or nMax)
// instead of overshooting into the clamp, so that a quick pan, like the one-pixel pan, makes its
// last move onto the edge and arrives on the next call. With a step of 1 this is exactly the
// one-pixel move.
int PanStep(int nCamera, int nTarget, int nMax) {
    if (nCamera > nTarget)
        return std::max({nTarget, nCamera - g_nPanStep, std::min(0, nCamera - 1)});
    if (nCamera < nTarget)
        return std::min({nTarget, nCamera + g_nPanStep, std::max(nMax, nCamera + 1)});
    return nTarget;
}

}  // namespace

int CStage::CameraWorldWidth() const {
    if (!HasPicture() || m_Surface.m_nWidth < kViewWidth) {
        return kViewWidth;
    }
    return m_Surface.m_nWidth;
}

int CStage::CameraWorldHeight() const {
    if (!HasPicture() || m_Surface.m_nHeight < kViewHeight) {
        return kViewHeight;
    }
    return m_Surface.m_nHeight;
}

void CStage::LoadPicture(const char* szFile) {
    m_Surface.Release();
    m_Surface.LoadBmp(szFile);
}

void CStage::Follow(const int* pnX, const int* pnY) {
    // 1. The target puts the object in the middle of the screen, plus the mouse offset.
    int tx = *pnX - kViewWidth / 2;
    int ty = *pnY - kViewHeight / 2;
    if (g_bMouseScroll != 0) {
        tx += g_nScrollX;
        ty += g_nScrollY;
    }

    int nCameraX = m_rcCamera.left;
    int nCameraY = m_rcCamera.top;

    // 2. After a hand-over the camera pans a step per axis, so the next actor waits for it.
    const int nMaxX = CameraWorldWidth() - kViewWidth;
    const int nMaxY = CameraWorldHeight() - kViewHeight;
    if (m_bCameraLock == 1 &&
        (m_nBattleState == BS_PLAYER_TURN || m_nBattleState == BS_ENEMY_TURN)) {
        tx = PanStep(nCameraX, tx, nMaxX);
        ty = PanStep(nCameraY, ty, nMaxY);
    }

    // 3. Keep the camera inside the world; the camera's own position is clamped too, so that
    // a pan towards a target past the edge arrives at the edge.
    if (tx < 0) {
        tx = 0;
        nCameraX = 0;
    }
    if (tx > nMaxX) {
        tx = nMaxX;
        nCameraX = nMaxX;
    }
    if (ty < 0) {
        ty = 0;
        nCameraY = 0;
    }
    if (ty > nMaxY) {
        ty = nMaxY;
        nCameraY = nMaxY;
    }

    // 4. Arrival: the camera already stands where this step would put it.
    if (ty == nCameraY && tx == nCameraX) {
        if (g_nGameMode != GM_STAGE_INTRO) {
            m_bCameraLock = 0;
        } else if (m_nBattleState != m_nIntroEndTurn) {
            m_nBattleState = m_nIntroEndTurn;
        } else {
            g_nGameMode = GM_BATTLE;
        }
    }

    // 5. The camera takes its new place, a whole screen wide and high.
    m_rcCamera = RECT{tx, ty, tx + kViewWidth, ty + kViewHeight};
}

void CStage::Draw() {
    if (!HasPicture() || CDisplay::m_lpDDSBack == nullptr) {
        return;
    }
    // The camera always lies inside the picture, except over a picture smaller than the
    // screen: only the part that exists is copied.
    const RECT rcPicture = {0, 0, m_Surface.m_nWidth, m_Surface.m_nHeight};
    RECT rcSrc;
    if (!IntersectRect(&rcSrc, &m_rcCamera, &rcPicture)) {
        return;
    }
    BlitFast(CDisplay::m_lpDDSBack, rcSrc.left - m_rcCamera.left, rcSrc.top - m_rcCamera.top,
             m_Surface.m_lpDDrawSurface, rcSrc, TRUE);
}

void UpdateMouseScroll() {
    int x = 0;
    int y = 0;
    HostCursorPos(&x, &y);
    g_nMouseX = x;
    g_nMouseY = y;

    if (x < kScrollMarginLow) {
        g_bMouseScroll = 1;
        g_nScrollX -= 1;
    }
    if (x > kScrollMarginRightX) {
        g_bMouseScroll = 1;
        g_nScrollX += 1;
    }
    if (y < kScrollMarginLow) {
        g_bMouseScroll = 1;
        g_nScrollY -= 1;
    }
    if (y > kScrollMarginBottomY) {
        g_bMouseScroll = 1;
        g_nScrollY += 1;
    }

    // The offsets stop at the picture's size; without a picture the world is the screen.
    const int nWidth = g_Stage.HasPicture() ? g_Stage.m_Surface.m_rcSrc.right : kViewWidth;
    const int nHeight = g_Stage.HasPicture() ? g_Stage.m_Surface.m_rcSrc.bottom : kViewHeight;
    if (g_nScrollX > nWidth) {
        g_nScrollX = nWidth;
    }
    if (g_nScrollY > nHeight) {
        g_nScrollY = nHeight;
    }

    // The stored cursor may lie one pixel past the screen: the bounds are inclusive.
    if (x < 0) {
        g_nMouseX = 0;
    } else if (x > kViewWidth) {
        g_nMouseX = kViewWidth;
    }
    if (y < 0) {
        g_nMouseY = 0;
    } else if (y > kViewHeight) {
        g_nMouseY = kViewHeight;
    }
}
