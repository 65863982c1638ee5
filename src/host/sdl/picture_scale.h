// How the game's picture fills the window or the screen. Every game pixel covers the same
// screen area at every size: the picture is scaled by the largest whole multiple that fits
// with sharp pixels, then smoothly by what remains; or, asked for, by whole multiples only,
// with a black border.
#pragma once

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;

enum HostSdlScale {
    SCALE_SHARP_THEN_SMOOTH,  // the default
    SCALE_WHOLE_MULTIPLES,    // --scale integer: sharp, a border around it
    SCALE_NEAREST,            // every pixel to the nearest one, unevenly (the old way, benches)
};

void HostSdlSetScale(HostSdlScale nScale);
HostSdlScale HostSdlGetScale();

// Where a picture of nPicWidth x nPicHeight goes in an output of nOutWidth x nOutHeight, and
// at which whole multiple it is drawn sharp first.
struct PictureFit {
    int x = 0;  // the picture's place in the output
    int y = 0;
    int w = 0;
    int h = 0;
    int nSharp = 1;          // the sharp whole multiple
    bool bSmoothed = false;  // a smooth scale follows from nSharp times the picture to w x h
};
PictureFit HostSdlFitPicture(HostSdlScale nScale, int nOutWidth, int nOutHeight, int nPicWidth,
                             int nPicHeight);

// Sets the renderer up for the scale: its logical size (the picture's, which also maps the
// cursor back to picture pixels) and whole multiples or not.
void HostSdlPrepareScale(SDL_Renderer* pRenderer, int nPicWidth, int nPicHeight);

// Clears the output where the picture leaves a border and draws pPicture (the picture,
// nPicWidth x nPicHeight) on it as the scale says, through a texture of the sharp multiple's
// size when a smooth scale follows. Does not present. pRows, when given, are the only rows of
// the picture that differ from those the output shows: where the output keeps its pixels from
// one present to the next (SDL's software renderer) and shows the picture unscaled, only those
// rows are drawn.
void HostSdlDrawPicture(SDL_Renderer* pRenderer, SDL_Texture* pPicture, int nPicWidth,
                        int nPicHeight, const SDL_Rect* pRows = nullptr);

// The texture of the sharp multiple is gone with its renderer (closed, or its device lost).
void HostSdlForgetScaleTexture();
