// The game's three sprite sets, loaded at start-up from "Player.Spr", "dum.Spr" and "ETC.Spr".
// Defined with the other globals in app/globals.cpp, in their construction order.
#pragma once

#include "sprite/sprite.h"

extern CSprite g_PlayerSprites[kPlayerSpriteCount];
extern CSprite g_BlastSprites[kBlastSpriteCount];
extern CSprite g_UiSprites[kUiSpriteCount];
