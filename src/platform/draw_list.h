// The draws of one frame on the back buffer, kept as a list. A frame whose list is the last
// frame's (the same pictures with the same contents, the same rectangles, colour keys and
// texts, in the same order) gives the back buffer the pixels it already holds: such a frame is
// not drawn at all. Every draw writes its pixels whatever the back buffer held under them (a
// colour-keyed one leaves its see-through pixels alone), so drawing one list twice gives what
// drawing it once gave.
#pragma once

#include <cstdint>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

enum DrawKind : uint8_t {
    DRAW_COPY,    // a rectangle of a picture, every pixel
    DRAW_KEYED,   // the same, the picture's colour key see-through
    DRAW_SCALED,  // a whole picture scaled to a rectangle, every pixel
    DRAW_FILL,    // a rectangle (or the whole surface) of one raw pixel value
    DRAW_TEXT,    // a line of text in one colour, its background see-through
};

// One draw, as its caller asked for it. Rectangles are x, y, width, height.
struct DrawCall {
    DrawKind nKind = DRAW_FILL;
    SDL_Surface* pPicture = nullptr;  // copies and the scaled copy: the picture drawn
    uint64_t nVersion = 0;            // the picture's content version when the draw was asked
    TTF_Font* pFont = nullptr;        // text
    int32_t aFrom[4] = {0, 0, 0, 0};  // copies: the part of the picture drawn
    int32_t aTo[4] = {0, 0, 0, 0};    // where it goes; a fill of width 0 fills everything
    uint32_t nValue = 0;              // a fill's pixel value; the text's colour (0x00BBGGRR)
    uint32_t nTextAt = 0;             // text: its bytes in the list's own text store
    uint32_t nTextLength = 0;
};

namespace drawlist {

// A draw on the back buffer (CDisplay::m_lpDDSBack). The frame's draws are held back until it
// ends: a frame of the last frame's draws is not drawn at all, and one of as many draws, some
// of them other, is drawn only inside the rectangles those draws write, now and in the last
// frame (the rest of the back buffer holds the frame already); any other is drawn whole. Once
// something must be drawn before the frame ends (see DrawHeld), every held draw is drawn and
// the frame's later ones at once. szText: a text draw's bytes.
void Draw(const DrawCall& call, const char* szText = nullptr);

// A draw on another picture, at once. The caller has made the picture's new version.
void DrawOn(SDL_Surface* pDest, const DrawCall& call, const char* szText = nullptr);

// Draws whatever is held back: before anything a held draw uses is written to, freed or
// closed, and before anyone reads the back buffer in the middle of a frame.
void DrawHeld();

// The frame is complete (it is being presented). True when the back buffer was drawn on since
// the last frame ended; false when it holds the last frame's pixels untouched. *pnFirstRow and
// *pnEndRow, when given, get the rows the frame drew in: all of the back buffer's, or those of
// the rectangles a frame drawn in part drew inside.
bool EndFrame(int* pnFirstRow = nullptr, int* pnEndRow = nullptr);

// Forgets the last frame and the texts kept drawn: a new back buffer, or none, or a font
// closed. The next frame is drawn whatever it holds.
void Forget();

// The frame-by-frame path the game had before the list: every draw at once, through SDL's own
// blitters, every text drawn anew. Kept selectable to prove the two give the same frames.
void SetDrawEveryFrame(bool bEveryFrame);
bool DrawsEveryFrame();

// Frames ended, how many of them drew anything, and how many of those drew only where they
// differ from the frame before (for tests and benchmarks).
int64_t FramesEnded();
int64_t FramesDrawn();
int64_t FramesDrawnInPart();

}  // namespace drawlist
