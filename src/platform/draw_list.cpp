#include "platform/draw_list.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/surface.h"

namespace {

// One frame's draws and the bytes of its texts.
struct List {
    std::vector<DrawCall> calls;
    std::string text;

    void Clear() {
        calls.clear();
        text.clear();
    }
};

// A line of text as drawn: rendered once while the frames keep drawing it.
struct KeptText {
    TTF_Font* pFont = nullptr;
    uint32_t nColor = 0;
    std::string text;
    SDL_Surface* pSurface = nullptr;  // null: the font rendered nothing
    int64_t nLastFrame = 0;           // the last frame that asked for it
};

struct State {
    List last;  // the last frame's draws, all of them drawn or held back to the same effect
    List now;   // this frame's draws so far
    // This frame's draws are being drawn as they come (something had to be drawn before the
    // frame's end). Until then they are held back, and the frame's end draws only where they
    // differ from the last frame's.
    bool bDiverged = false;
    std::vector<size_t> differing;  // held back: the draws unlike the last frame's at their place
    // While this frame's draws are all the last frame's, one for one, they are only counted,
    // not listed: now holds none of them, and they are the first nSame of last's (whose texts
    // end at byte nSameTextEnd of last's). The first other draw lists them (ListTheSame).
    size_t nSame = 0;
    uint32_t nSameTextEnd = 0;
    // The back buffer was drawn on since the last frame ended.
    bool bDrawn = false;
    SDL_Surface* pTarget = nullptr;  // the back buffer the lists are of
    bool bEveryFrame = false;
    int64_t nFrames = 0;
    int64_t nFramesDrawn = 0;
    int64_t nFramesInPart = 0;
    std::vector<KeptText> texts;
};

State& S() {
    static State* s = new State;  // never destroyed: the display may draw while the program ends
    return *s;
}

// Rows nFirst to nEnd - 1 of the back buffer.
struct Rows {
    int nFirst = 0;
    int nEnd = 0;
};

bool SameRect(const int32_t a[4], const int32_t b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Two draws that give the same pixels, pAText and pBText their texts' bytes. A picture of
// unknown content (version 0) never does.
bool SameDraw(const DrawCall& a, const char* pAText, const DrawCall& b, const char* pBText) {
    if (a.nKind != b.nKind || a.nValue != b.nValue || !SameRect(a.aTo, b.aTo))
        return false;
    switch (a.nKind) {
        case DRAW_COPY:
        case DRAW_KEYED:
        case DRAW_SCALED:
            return a.pPicture == b.pPicture && a.nVersion != 0 && a.nVersion == b.nVersion &&
                   SameRect(a.aFrom, b.aFrom);
        case DRAW_FILL:
            return true;
        case DRAW_TEXT:
            return a.pFont == b.pFont && a.nTextLength == b.nTextLength &&
                   std::memcmp(pAText, pBText, a.nTextLength) == 0;
    }
    return false;
}

// ---- Drawing -------------------------------------------------------------------------------

// The surface's colour key is always set; an unkeyed copy switches it off for the blit.
class ColorKeyOff {
public:
    explicit ColorKeyOff(SDL_Surface* pSurface) : m_pSurface(pSurface) {
        m_bHadKey = SDL_GetColorKey(pSurface, &m_nKey) == 0;
        if (m_bHadKey)
            SDL_SetColorKey(pSurface, SDL_FALSE, 0);
    }
    ~ColorKeyOff() {
        if (m_bHadKey)
            SDL_SetColorKey(m_pSurface, SDL_TRUE, m_nKey);
    }
    ColorKeyOff(const ColorKeyOff&) = delete;
    ColorKeyOff& operator=(const ColorKeyOff&) = delete;

private:
    SDL_Surface* m_pSurface;
    Uint32 m_nKey = 0;
    bool m_bHadKey = false;
};

// Whether a copy between two pictures is the plain one this file does itself: both RGB565 in
// memory of their own (not run-length encoded, nothing to lock), the source neither tinted
// nor blended, the destination unclipped, the rectangles inside both. SDL's blitter then
// writes exactly what the loops below write.
bool IsPlainCopy(SDL_Surface* pSrc, const SDL_Rect& from, SDL_Surface* pDest, const SDL_Rect& to) {
    if (pSrc == pDest || pSrc->format->format != SDL_PIXELFORMAT_RGB565 ||
        pDest->format->format != SDL_PIXELFORMAT_RGB565 || (pSrc->flags & SDL_RLEACCEL) != 0 ||
        SDL_MUSTLOCK(pSrc) || SDL_MUSTLOCK(pDest) || from.w != to.w || from.h != to.h) {
        return false;
    }
    const SDL_Rect& clip = pDest->clip_rect;
    if (clip.x != 0 || clip.y != 0 || clip.w != pDest->w || clip.h != pDest->h)
        return false;
    if (from.x < 0 || from.y < 0 || from.x + from.w > pSrc->w || from.y + from.h > pSrc->h ||
        to.x < 0 || to.y < 0 || to.x + to.w > pDest->w || to.y + to.h > pDest->h) {
        return false;
    }
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    Uint8 a = 0;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceColorMod(pSrc, &r, &g, &b);
    SDL_GetSurfaceAlphaMod(pSrc, &a);
    SDL_GetSurfaceBlendMode(pSrc, &mode);
    return r == 255 && g == 255 && b == 255 && a == 255 && mode == SDL_BLENDMODE_NONE;
}

// Eight pixels at a time: every source pixel but the key replaces the one under it. Without
// a branch: the edges of a stage's ground would mislead one.
typedef uint16_t Pixels8 __attribute__((vector_size(16)));

void KeyedRow(uint16_t* pDest, const uint16_t* pSrc, int nWidth, uint16_t nKey) {
    int x = 0;
    const Pixels8 key = Pixels8{} + nKey;
    for (; x + 8 <= nWidth; x += 8) {
        Pixels8 s;
        Pixels8 d;
        std::memcpy(&s, pSrc + x, sizeof s);
        std::memcpy(&d, pDest + x, sizeof d);
        const Pixels8 opaque = reinterpret_cast<Pixels8>(s != key);
        d = (s & opaque) | (d & ~opaque);
        std::memcpy(pDest + x, &d, sizeof d);
    }
    for (; x < nWidth; ++x) {
        if (pSrc[x] != nKey)
            pDest[x] = pSrc[x];
    }
}

void CopyRect(SDL_Surface* pSrc, const SDL_Rect& from, SDL_Surface* pDest, const SDL_Rect& to,
              bool bKeyed, uint16_t nKey) {
    const uint8_t* pFrom =
        static_cast<const uint8_t*>(pSrc->pixels) + static_cast<size_t>(from.y) * pSrc->pitch;
    uint8_t* pTo = static_cast<uint8_t*>(pDest->pixels) + static_cast<size_t>(to.y) * pDest->pitch;
    for (int y = 0; y < from.h; ++y) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(pFrom) + from.x;
        uint16_t* d = reinterpret_cast<uint16_t*>(pTo) + to.x;
        if (bKeyed)
            KeyedRow(d, s, from.w, nKey);
        else
            std::memcpy(d, s, static_cast<size_t>(from.w) * 2);
        pFrom += pSrc->pitch;
        pTo += pDest->pitch;
    }
}

// A copy of a rectangle of a picture, keyed or not, the way the game always did it (SDL's
// blitter) or, when it comes to the same pixels, with the loops above.
void Copy(SDL_Surface* pDest, SDL_Surface* pSrc, SDL_Rect from, SDL_Rect to, bool bKeyed,
          bool bOwnLoops) {
    Uint32 nKey = 0;
    const bool bHasKey = SDL_GetColorKey(pSrc, &nKey) == 0;
    if (bOwnLoops && IsPlainCopy(pSrc, from, pDest, to)) {
        CopyRect(pSrc, from, pDest, to, bKeyed && bHasKey, static_cast<uint16_t>(nKey));
        return;
    }
    if (bKeyed) {
        SDL_BlitSurface(pSrc, &from, pDest, &to);
        return;
    }
    ColorKeyOff keyOff(pSrc);
    SDL_BlitSurface(pSrc, &from, pDest, &to);
}

KeptText* FindText(TTF_Font* pFont, uint32_t nColor, const char* pText, size_t nLength) {
    for (KeptText& kept : S().texts) {
        if (kept.pFont == pFont && kept.nColor == nColor && kept.text.size() == nLength &&
            kept.text.compare(0, nLength, pText, nLength) == 0) {
            return &kept;
        }
    }
    return nullptr;
}

// Solid rendering: one colour, no smoothing, the background pixel transparent.
SDL_Surface* RenderText(TTF_Font* pFont, uint32_t nColor, const std::string& text) {
    const SDL_Color color = {static_cast<Uint8>(nColor & 0xFF),
                             static_cast<Uint8>((nColor >> 8) & 0xFF),
                             static_cast<Uint8>((nColor >> 16) & 0xFF), 0xFF};
    return TTF_RenderUTF8_Solid(pFont, text.c_str(), color);
}

void DrawText(SDL_Surface* pDest, const DrawCall& call, const char* pText, bool bKeep) {
    if (call.pFont == nullptr)
        return;
    SDL_Surface* pSurface = nullptr;
    KeptText* pKept = bKeep ? FindText(call.pFont, call.nValue, pText, call.nTextLength) : nullptr;
    if (pKept != nullptr) {
        pSurface = pKept->pSurface;
    } else {
        const std::string text(pText, call.nTextLength);
        pSurface = RenderText(call.pFont, call.nValue, text);
        if (bKeep) {
            S().texts.push_back(KeptText{call.pFont, call.nValue, text, pSurface, S().nFrames});
        }
    }
    if (pSurface == nullptr)
        return;
    SDL_Rect to = {call.aTo[0], call.aTo[1], pSurface->w, pSurface->h};
    SDL_BlitSurface(pSurface, nullptr, pDest, &to);
    if (!bKeep)
        SDL_FreeSurface(pSurface);
}

void DrawCallOn(SDL_Surface* pDest, const DrawCall& call, const char* pText, bool bOwnLoops) {
    const SDL_Rect from = {call.aFrom[0], call.aFrom[1], call.aFrom[2], call.aFrom[3]};
    SDL_Rect to = {call.aTo[0], call.aTo[1], call.aTo[2], call.aTo[3]};
    switch (call.nKind) {
        case DRAW_COPY:
        case DRAW_KEYED:
            if (call.pPicture != nullptr)
                Copy(pDest, call.pPicture, from, to, call.nKind == DRAW_KEYED, bOwnLoops);
            break;
        case DRAW_SCALED:
            if (call.pPicture == nullptr)
                break;
            if (bOwnLoops && to.w == call.pPicture->w && to.h == call.pPicture->h) {
                Copy(pDest, call.pPicture, SDL_Rect{0, 0, to.w, to.h}, to, false, true);
            } else {
                ColorKeyOff keyOff(call.pPicture);
                SDL_BlitScaled(call.pPicture, nullptr, pDest, &to);
            }
            break;
        case DRAW_FILL:
            SDL_FillRect(pDest, to.w > 0 ? &to : nullptr, call.nValue);
            break;
        case DRAW_TEXT:
            DrawText(pDest, call, pText, bOwnLoops);
            break;
    }
}

// The draws counted as the last frame's become this frame's list, as if listed one by one.
void ListTheSame() {
    State& s = S();
    if (s.nSame == 0)
        return;
    s.now.calls.assign(s.last.calls.begin(), s.last.calls.begin() + static_cast<long>(s.nSame));
    s.now.text.assign(s.last.text, 0, s.nSameTextEnd);
    s.nSame = 0;
    s.nSameTextEnd = 0;
}

void DrawListed(size_t nIndex) {
    State& s = S();
    const DrawCall& call = s.now.calls[nIndex];
    DrawCallOn(s.pTarget, call, s.now.text.data() + call.nTextAt, true);
    s.bDrawn = true;
}

// The lists belong to one back buffer: another one starts them afresh.
void FollowTarget() {
    if (S().pTarget != CDisplay::m_lpDDSBack) {
        drawlist::Forget();
        S().pTarget = CDisplay::m_lpDDSBack;
    }
}

void KeepTextsOfThisFrame() {
    State& s = S();
    size_t nKept = 0;
    for (size_t i = 0; i < s.texts.size(); ++i) {
        if (s.texts[i].nLastFrame == s.nFrames) {
            if (nKept != i)
                s.texts[nKept] = std::move(s.texts[i]);
            ++nKept;
        } else if (s.texts[i].pSurface != nullptr) {
            SDL_FreeSurface(s.texts[i].pSurface);
        }
    }
    s.texts.resize(nKept);
}

// ---- Drawing only where the frame differs ---------------------------------------------------

constexpr int kMostAreas = 8;  // more areas than this, or more than half the frame: drawn whole

bool Meet(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    const int x0 = std::min(a.x, b.x);
    const int y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w);
    const int y1 = std::max(a.y + a.h, b.y + b.h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// Every pixel of the back buffer a draw may write, or false when that cannot be told (a text
// not kept rendered; with bRender it is rendered and kept). A copy writes at most its source
// rectangle's size at its place.
bool Touched(const DrawCall& call, const List& list, bool bRender, SDL_Rect* pRect) {
    SDL_Surface* pTarget = S().pTarget;
    switch (call.nKind) {
        case DRAW_COPY:
        case DRAW_KEYED:
            *pRect = SDL_Rect{call.aTo[0], call.aTo[1], call.aFrom[2], call.aFrom[3]};
            break;
        case DRAW_SCALED:
            *pRect = SDL_Rect{call.aTo[0], call.aTo[1], call.aTo[2], call.aTo[3]};
            break;
        case DRAW_FILL:
            *pRect = call.aTo[2] > 0 ? SDL_Rect{call.aTo[0], call.aTo[1], call.aTo[2], call.aTo[3]}
                                     : SDL_Rect{0, 0, pTarget->w, pTarget->h};
            break;
        case DRAW_TEXT: {
            const char* pText = list.text.data() + call.nTextAt;
            const KeptText* pKept = FindText(call.pFont, call.nValue, pText, call.nTextLength);
            if (pKept == nullptr && bRender && call.pFont != nullptr) {
                // Rendered now and kept, as drawing it would.
                const std::string text(pText, call.nTextLength);
                S().texts.push_back(KeptText{call.pFont, call.nValue, text,
                                             RenderText(call.pFont, call.nValue, text),
                                             S().nFrames});
                pKept = &S().texts.back();
            }
            if (pKept == nullptr)
                return false;
            *pRect = SDL_Rect{call.aTo[0], call.aTo[1], 0, 0};
            if (pKept->pSurface != nullptr) {
                pRect->w = pKept->pSurface->w;
                pRect->h = pKept->pSurface->h;
            }
            break;
        }
    }
    const SDL_Rect whole = {0, 0, pTarget->w, pTarget->h};
    if (!SDL_IntersectRect(pRect, &whole, pRect))
        *pRect = SDL_Rect{0, 0, 0, 0};
    return true;
}

// Adds a rectangle to the areas to draw, merging those that meet.
void AddArea(std::vector<SDL_Rect>* pAreas, SDL_Rect rect) {
    if (rect.w <= 0 || rect.h <= 0)
        return;
    for (bool bMerged = true; bMerged;) {
        bMerged = false;
        for (size_t i = 0; i < pAreas->size(); ++i) {
            if (Meet((*pAreas)[i], rect)) {
                rect = Union((*pAreas)[i], rect);
                pAreas->erase(pAreas->begin() + static_cast<std::ptrdiff_t>(i));
                bMerged = true;
                break;
            }
        }
    }
    pAreas->push_back(rect);
}

// A frame of as many draws as the last one, some of them unlike the last frame's at their
// place: outside what those draws write, now and in the last frame, every draw of the frame
// is the last frame's, so the back buffer holds the frame's pixels there already. Inside, every
// draw of the frame is drawn again, clipped to it (through SDL's blitters, which clip exactly).
// False, having drawn nothing, when it cannot be told where or a scaled draw would be clipped
// (SDL's clipped scaling samples otherwise). *pRows: the rows it drew in.
bool DrawWhereDiffering(Rows* pRows) {
    State& s = S();
    std::vector<SDL_Rect> areas;
    for (size_t i : s.differing) {
        SDL_Rect rcNow;
        SDL_Rect rcLast;
        if (!Touched(s.now.calls[i], s.now, true, &rcNow) ||
            !Touched(s.last.calls[i], s.last, false, &rcLast)) {
            return false;
        }
        AddArea(&areas, rcNow);
        AddArea(&areas, rcLast);
        if (static_cast<int>(areas.size()) > kMostAreas)
            return false;
    }
    // The merges may have made areas meet.
    std::vector<SDL_Rect> merged;
    int64_t nArea = 0;
    for (const SDL_Rect& rc : areas)
        AddArea(&merged, rc);
    for (const SDL_Rect& rc : merged)
        nArea += static_cast<int64_t>(rc.w) * rc.h;
    // Most of the frame (a camera's pan moves the whole stage): drawn whole, by the loops of
    // this file, which a clipped draw cannot use.
    if (2 * nArea > static_cast<int64_t>(s.pTarget->w) * s.pTarget->h)
        return false;
    std::vector<SDL_Rect> touched(s.now.calls.size());
    for (size_t i = 0; i < s.now.calls.size(); ++i) {
        const DrawCall& call = s.now.calls[i];
        if (!Touched(call, s.now, true, &touched[i]))
            return false;
        if (call.nKind == DRAW_SCALED && call.pPicture != nullptr &&
            (call.aTo[2] != call.pPicture->w || call.aTo[3] != call.pPicture->h)) {
            for (const SDL_Rect& area : merged) {
                if (Meet(area, touched[i]))
                    return false;
            }
        }
    }
    SDL_Rect clip;
    SDL_GetClipRect(s.pTarget, &clip);
    for (const SDL_Rect& area : merged) {
        SDL_SetClipRect(s.pTarget, &area);
        for (size_t i = 0; i < s.now.calls.size(); ++i) {
            if (Meet(area, touched[i]))
                DrawListed(i);
        }
    }
    SDL_SetClipRect(s.pTarget, &clip);
    s.bDrawn = true;
    ++s.nFramesInPart;
    pRows->nFirst = s.pTarget->h;
    pRows->nEnd = 0;
    for (const SDL_Rect& area : merged) {
        pRows->nFirst = std::min(pRows->nFirst, std::max(area.y, 0));
        pRows->nEnd = std::max(pRows->nEnd, std::min(area.y + area.h, s.pTarget->h));
    }
    return true;
}

}  // namespace

namespace drawlist {

void Draw(const DrawCall& call, const char* szText) {
    FollowTarget();
    State& s = S();
    if (s.pTarget == nullptr)
        return;
    if (s.bEveryFrame) {
        DrawCallOn(s.pTarget, call, szText, false);
        s.bDrawn = true;
        return;
    }
    // The last frame's draws so far, and this one too: counted, not listed.
    if (!s.bDiverged && s.now.calls.empty() && s.nSame < s.last.calls.size()) {
        const DrawCall& last = s.last.calls[s.nSame];
        if (SameDraw(call, szText, last, s.last.text.data() + last.nTextAt)) {
            if (call.nKind == DRAW_TEXT) {
                if (KeptText* pKept = FindText(call.pFont, call.nValue, szText, call.nTextLength))
                    pKept->nLastFrame = s.nFrames;
                s.nSameTextEnd = last.nTextAt + last.nTextLength;
            }
            ++s.nSame;
            return;
        }
    }
    ListTheSame();
    s.now.calls.push_back(call);
    DrawCall& listed = s.now.calls.back();
    if (call.nKind == DRAW_TEXT) {
        listed.nTextAt = static_cast<uint32_t>(s.now.text.size());
        s.now.text.append(szText, call.nTextLength);
        // Kept drawn while frames ask for it, drawn or held back.
        if (KeptText* pKept = FindText(call.pFont, call.nValue, szText, call.nTextLength))
            pKept->nLastFrame = s.nFrames;
    }
    const size_t nIndex = s.now.calls.size() - 1;
    if (!s.bDiverged) {
        if (nIndex < s.last.calls.size()) {
            const DrawCall& last = s.last.calls[nIndex];
            if (!SameDraw(listed, s.now.text.data() + listed.nTextAt, last,
                          s.last.text.data() + last.nTextAt)) {
                s.differing.push_back(nIndex);
            }
            return;
        }
        // More draws than the last frame's: a frame to be drawn whole, from now on as it comes.
        s.bDiverged = true;
        for (size_t i = 0; i < nIndex; ++i)
            DrawListed(i);
    }
    DrawListed(nIndex);
}

void DrawOn(SDL_Surface* pDest, const DrawCall& call, const char* szText) {
    if (pDest != nullptr)
        DrawCallOn(pDest, call, szText, !S().bEveryFrame);
}

void DrawHeld() {
    State& s = S();
    ListTheSame();
    if (s.bDiverged || s.now.calls.empty() || s.pTarget != CDisplay::m_lpDDSBack ||
        s.pTarget == nullptr) {
        return;
    }
    s.bDiverged = true;
    for (size_t i = 0; i < s.now.calls.size(); ++i)
        DrawListed(i);
}

bool EndFrame(int* pnFirstRow, int* pnEndRow) {
    FollowTarget();
    State& s = S();
    // Every draw the last frame's, and as many: the same frame, its list the last one's, and
    // nothing to draw.
    const bool bSameList = s.nSame != 0 && s.nSame == s.last.calls.size();
    // The rows drawn in: all of them, but for a frame drawn only where it differs.
    Rows rows;
    rows.nEnd = s.pTarget != nullptr ? s.pTarget->h : 0;
    if (!bSameList) {
        ListTheSame();
        // A frame with another number of draws than the last one is another frame: its draws
        // are all drawn. One with as many is drawn only where its draws differ, if that can be
        // told.
        if (!s.bDiverged && !s.differing.empty()) {
            if (s.now.calls.size() != s.last.calls.size() || !DrawWhereDiffering(&rows))
                DrawHeld();
        } else if (!s.bDiverged && s.now.calls.size() != s.last.calls.size()) {
            DrawHeld();
        }
    }
    const bool bDrawn = s.bDrawn;
    if (pnFirstRow != nullptr && pnEndRow != nullptr) {
        *pnFirstRow = rows.nFirst;
        *pnEndRow = rows.nEnd;
    }
    if (bSameList) {
        s.nSame = 0;
        s.nSameTextEnd = 0;
    } else {
        std::swap(s.last, s.now);
        s.now.Clear();
    }
    s.bDiverged = false;
    s.differing.clear();
    s.bDrawn = false;
    KeepTextsOfThisFrame();
    ++s.nFrames;
    if (bDrawn)
        ++s.nFramesDrawn;
    return bDrawn;
}

void Forget() {
    State& s = S();
    s.last.Clear();
    s.now.Clear();
    s.nSame = 0;
    s.nSameTextEnd = 0;
    s.bDiverged = false;
    s.differing.clear();
    s.bDrawn = false;
    for (KeptText& kept : s.texts) {
        if (kept.pSurface != nullptr)
            SDL_FreeSurface(kept.pSurface);
    }
    s.texts.clear();
}

void SetDrawEveryFrame(bool bEveryFrame) {
    DrawHeld();
    Forget();
    S().bEveryFrame = bEveryFrame;
}

bool DrawsEveryFrame() {
    return S().bEveryFrame;
}

int64_t FramesEnded() {
    return S().nFrames;
}

int64_t FramesDrawn() {
    return S().nFramesDrawn;
}

int64_t FramesDrawnInPart() {
    return S().nFramesInPart;
}

}  // namespace drawlist
