// The game's three sprite sets, loaded at start-up from "Player.Spr", "dum.Spr" and "ETC.Spr",
// and the duel's, from "Duel.Spr" in a duel only.
// Defined with the other globals in app/globals.cpp, in their construction order.
#pragma once

#include "sprite/sprite.h"

extern CSprite g_PlayerSprites[kPlayerSpriteCount];
extern CSprite g_BlastSprites[kBlastSpriteCount];
extern CSprite g_UiSprites[kUiSpriteCount];
extern CSprite g_DuelSprites[kDuelSpriteCount];
