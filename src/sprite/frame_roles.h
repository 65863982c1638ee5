// Frames of the sprite sets that several parts of the game rely on, by role. A frame used in
// one place only is named where it is drawn.
#pragma once

// The tank set ("Player.Spr"), shared by both tanks.
constexpr int kTankIdleFrame = 6;   // standing; a walking frame at rest goes back to it
constexpr int kTankBoxFrame = 6;    // its hot spot is the half-size of each tank's hit box
constexpr int kShellFrame = 9;      // its hot spot gives the shell's four probe distances
constexpr int kMarkerFrame = 10;    // the turn marker, and the dot of the aim dial
constexpr int kChargeFrame = 11;    // first pose of charging (player) or searching (computer)
constexpr int kFirePoseFrame = 15;  // the player's firing pose

// The explosion set ("dum.Spr"): frames 0 to 9, one per battle frame.
constexpr int kBlastBoxFrame = 9;  // its hot spot is the half-size of the blast box

// The duel's set ("Duel.Spr").
constexpr int kDuelPanelFrame = 0;     // the heads-up panel, named for the two people
constexpr int kDuelStageWonFrame = 1;  // 1 and 2: the stage won by the first, the second
constexpr int kDuelDrawFrame = 3;      // both tanks destroyed: the stage is played again
constexpr int kDuelWonFrame = 4;       // 4 and 5: the duel won by the first, the second
constexpr int kDuelDigitFrame = 6;     // 6 to 11: the tally's digits 0 to 5
constexpr int kDuelDigitCount = 6;
constexpr int kDuelDashFrame = 12;   // between the two numbers of the tally
constexpr int kDuelTagFrame = 13;    // 13 and 14: the "1" and "2" over each tank
constexpr int kDuelPipFrame = 15;    // a stage won, on the panel
constexpr int kDuelTankFrames = 16;  // 16 to 31: the tank set's pictures facing left
// The panel's help line says "your turn" and the keys. Where that is not what the person sees
// happen, a line of its own is drawn over it, at kDuelHelpX, kDuelHelpY of the panel.
constexpr int kDuelHelpFrame = 32;   // 32 and 33: the keys, for the first, the second by name
constexpr int kDuelWatchFrame = 34;  // 34 and 35: the first's, the second's turn, watched
constexpr int kDuelHelpX = 150;
constexpr int kDuelHelpY = 10;
