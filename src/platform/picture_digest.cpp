/*
 * Loads a BMP, converts it to RGB565 and runs one hash through its dimensions and then its rows,
 * top to bottom.
 */
#include "platform/picture_digest.h"

#include <SDL.h>

namespace {

// FNV-1a, 64 bits, as the records digest their files.
uint64_t Mix(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace

bool DigestPicture(const std::string& path, int64_t* pnSize, uint64_t* pnDigest) {
    SDL_Surface* pPicture = SDL_LoadBMP(path.c_str());
    if (pPicture == nullptr)
        return false;
    SDL_Surface* p = SDL_ConvertSurfaceFormat(pPicture, SDL_PIXELFORMAT_RGB565, 0);
    SDL_FreeSurface(pPicture);
    if (p == nullptr)
        return false;
    uint64_t h = 0xcbf29ce484222325ULL;
    // Size goes in first: one-colour pictures of 2x8 and 4x4 have the same 32 pixel bytes.
    const uint32_t anSize[2] = {static_cast<uint32_t>(p->w), static_cast<uint32_t>(p->h)};
    h = Mix(h, reinterpret_cast<const uint8_t*>(anSize), sizeof anSize);
    const bool bLocked = SDL_MUSTLOCK(p) ? SDL_LockSurface(p) == 0 : true;
    if (bLocked) {
        // Row by row, to leave out the padding: 3 pixels are 6 bytes, but the pitch is 8.
        for (int y = 0; y < p->h; ++y)
            h = Mix(h, static_cast<const uint8_t*>(p->pixels) + y * p->pitch,
                    static_cast<size_t>(p->w) * 2);
        if (SDL_MUSTLOCK(p))
            SDL_UnlockSurface(p);
    }
    *pnSize = static_cast<int64_t>(p->w) * p->h * 2;
    *pnDigest = h;
    SDL_FreeSurface(p);
    // If the lock failed, the digest written covers the dimensions alone.
    return bLocked;
}
