// The duel on the test host: the second tank driven by the player's control rules mirrored, the
// keys going to whichever tank's turn it is, the turn passing between the two people, the end of
// a stage (won by either, or drawn by a blast that destroys both) and the course of a whole duel
// over the five stages.
#include "battle/duel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "battle_fixture.h"
#include "sprite/frame_roles.h"

using namespace battletest;

namespace {

struct Launch {
    int n = 0;
    int bPlayer = -1, x = 0, y = 0, nAngle = 0;
    float fPower = -1.0f;
};
Launch g_launch;

struct StageResult {
    int n = 0;
    int nStage = -1, nOutcome = -1, nFirst = -1, nSecond = -1;
};
StageResult g_result;

constexpr int kFirstX = 300;
constexpr int kSecondX = 1700;
constexpr int kRestY = 589;  // ground's top row 600 one above the foot row 601

class DuelTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        g_launch = Launch();
        g_result = StageResult();
        g_Duel.bOn = TRUE;
        ASSERT_EQ(g_Input.Create(nullptr, nullptr), S_OK);
        ASSERT_EQ(g_Keyboard.Create(nullptr, &g_Input), S_OK);
        MakeTankSet(16, 12);
        MakeBlastSet(20, 20);
        MakeStage(2000, 1000);
        Paint(0, 600, 2000, 400);
        g_Player.Init(kFirstX, kRestY, g_PlayerSprites);
        g_Enemy.Init(kSecondX, kRestY, g_PlayerSprites);
        g_Player.m_nFrame = 6;
        g_Enemy.m_nFrame = 6;
        ASSERT_NO_FATAL_FAILURE(MakeSoundBank(100));
        g_Trace.pfnLaunch = [](int bPlayer, int x, int y, float fPower, int nAngle) {
            ++g_launch.n;
            g_launch.bPlayer = bPlayer;
            g_launch.x = x;
            g_launch.y = y;
            g_launch.fPower = fPower;
            g_launch.nAngle = nAngle;
        };
        g_Trace.pfnStageResult = [](int nStage, int nOutcome, int nFirst, int nSecond) {
            ++g_result.n;
            g_result.nStage = nStage;
            g_result.nOutcome = nOutcome;
            g_result.nFirst = nFirst;
            g_result.nSecond = nSecond;
        };
    }

    // Hands the battle to a side with the camera arrived: its turn, the flag saying it fires.
    void TurnOf(int nSide) {
        g_Stage.m_nBattleState = DuelTank(nSide)->m_nTurnState;
        g_Stage.m_bPlayerFires = nSide == SIDE_FIRST ? 1 : 0;
        g_Stage.m_bCameraLock = 0;
    }

    // One frame of the keyboard with the clock moved on by nMs.
    void Controls(uint32_t nMs = 50) {
        testhost::AdvanceClock(nMs);
        g_Keyboard.Update();
        HandlePlayerControls();
    }

    // An explosion at (x, y) on its last frame: the next shell update hands the turn over.
    void ExplodeAt(int x, int y) {
        g_Shell.m_bActive = 1;
        g_Shell.m_nX = x;
        g_Shell.m_nY = y;
        g_Stage.m_nBattleState = BS_EXPLODING;
        g_nBlastFrame = 10;
    }
};

// The same keys held for the same frames do the same to either tank in its turn, in the tank's
// own frame of angles; the second tank, facing left, fires along the mirror image.
TEST_F(DuelTest, SecondTankFollowsThePlayersRulesMirrored) {
    struct Case {
        const char* szName;
        int nAngle;
        int nMovePoints;
        int nKey;
        int nFrames;
        int nWallRows;  // a wall at the leading column on the right, this many rows above ground
        int nAngleAfter;
        int nHeadingFirst, nHeadingSecond;
        int nDx;
        int nMovePointsAfter;
    };
    const Case cases[] = {
        {"Up from 0 goes to 360, up the other way", 0, 150, DIK_UP, 1, 0, 360, 360, 180, 0, 149},
        {"Up from 1 wraps to 360, never 0", 1, 150, DIK_UP, 1, 0, 360, 360, 180, 0, 149},
        {"Down from 359 wraps to 0", 359, 150, DIK_DOWN, 1, 0, 0, 0, 180, 0, 149},
        {"Down from 360 goes to 0", 360, 150, DIK_DOWN, 1, 0, 0, 0, 180, 0, 149},
        {"ten frames of Up raise the barrel ten degrees", 0, 150, DIK_UP, 10, 0, 351, 351, 189, 0,
         140},
        {"Down from 0 lowers it", 0, 150, DIK_DOWN, 5, 0, 5, 5, 175, 0, 145},
        {"aiming goes on without move points", 100, 0, DIK_UP, 2, 0, 98, 98, 82, 0, 0},
        {"Left walks left until the budget is spent", 0, 3, DIK_LEFT, 5, 0, 0, 0, 180, -3, 0},
        {"Right walks right", 0, 150, DIK_RIGHT, 4, 0, 0, 0, 180, 4, 146},
        {"a rise of 29 rows is climbed (the player's wall rule, not the computer's)", 0, 150,
         DIK_RIGHT, 1, 29, 0, 0, 180, 1, 149},
        {"a wall of 60 rows stops the step, which still costs its point", 0, 150, DIK_RIGHT, 1, 60,
         0, 0, 180, 0, 149},
    };
    for (const Case& c : cases) {
        for (int nSide : {SIDE_FIRST, SIDE_SECOND}) {
            SCOPED_TRACE(std::string(c.szName) + (nSide == SIDE_FIRST ? ", first" : ", second"));
            ASSERT_NO_FATAL_FAILURE(MakeStage(2000, 1000));
            Paint(0, 600, 2000, 400);
            g_Player.Init(kFirstX, kRestY, g_PlayerSprites);
            g_Enemy.Init(kSecondX, kRestY, g_PlayerSprites);
            CTank* pTank = DuelTank(nSide);
            CTank* pOther = DuelTank(DuelOtherSide(nSide));
            if (c.nWallRows > 0)
                Paint(pTank->m_nX + 16, 600 - c.nWallRows, 8, c.nWallRows);
            pTank->m_nAngle = c.nAngle;
            pTank->m_nMovePoints = c.nMovePoints;
            TurnOf(nSide);
            testhost::ReleaseAllKeys();
            testhost::SetKey(c.nKey, true);
            for (int i = 0; i < c.nFrames; ++i)
                Controls();
            EXPECT_EQ(pTank->m_nAngle, c.nAngleAfter);
            EXPECT_EQ(pTank->Heading(), nSide == SIDE_FIRST ? c.nHeadingFirst : c.nHeadingSecond);
            EXPECT_EQ(pTank->m_nX, (nSide == SIDE_FIRST ? kFirstX : kSecondX) + c.nDx);
            EXPECT_EQ(pTank->m_nMovePoints, c.nMovePointsAfter);
            // The other person's tank is not touched by these keys.
            EXPECT_EQ(pOther->m_nAngle, 0);
            EXPECT_EQ(pOther->m_nX, nSide == SIDE_FIRST ? kSecondX : kFirstX);
            EXPECT_EQ(pOther->m_nMovePoints, 150);
        }
    }
}

// Space held charges in halves and fires on release with the charged power, from the tank whose
// turn it is, along its heading; held to the full charge it fires by itself in the firing pose.
TEST_F(DuelTest, ChargeAndFireForEitherTank) {
    for (int nSide : {SIDE_FIRST, SIDE_SECOND}) {
        SCOPED_TRACE(nSide == SIDE_FIRST ? "first" : "second");
        CTank* pTank = DuelTank(nSide);
        g_launch = Launch();
        pTank->m_nAngle = 330;  // 30 degrees up from straight ahead
        pTank->m_nFrame = 6;
        TurnOf(nSide);
        testhost::SetKey(DIK_SPACE, true);
        Controls();
        EXPECT_EQ(g_bCharging, 1);
        EXPECT_EQ(pTank->m_nFrame, kChargeFrame);
        for (int i = 0; i < 7; ++i)
            Controls();
        EXPECT_FLOAT_EQ(g_fPower, 3.5f);
        testhost::SetKey(DIK_SPACE, false);
        Controls();
        ASSERT_EQ(g_launch.n, 1);
        EXPECT_EQ(g_launch.bPlayer, nSide == SIDE_FIRST ? 1 : 0);
        EXPECT_EQ(g_launch.x, pTank->m_nX);
        EXPECT_FLOAT_EQ(g_launch.fPower, 3.5f);
        EXPECT_EQ(g_launch.nAngle, nSide == SIDE_FIRST ? 330 : 210);
        EXPECT_EQ(g_Stage.m_nBattleState, BS_SHELL_FLYING);
        // The gauge keeps the shot's power, and so does the tank for its next turn.
        EXPECT_FLOAT_EQ(g_fPower, 3.5f);
        EXPECT_FLOAT_EQ(pTank->m_fGauge, 3.5f);
        EXPECT_EQ(pTank->m_nFrame, kChargeFrame);

        // The full charge: 30 steps to 15, and the next fires in the firing pose.
        g_launch = Launch();
        TurnOf(nSide);
        testhost::SetKey(DIK_SPACE, true);
        for (int i = 0; i < 32 && g_launch.n == 0; ++i)
            Controls();
        ASSERT_EQ(g_launch.n, 1);
        EXPECT_FLOAT_EQ(g_launch.fPower, 15.0f);
        EXPECT_EQ(g_fPower, 0.0f);
        EXPECT_EQ(pTank->m_nFrame, kFirePoseFrame);
        testhost::SetKey(DIK_SPACE, false);
        Controls();
        EXPECT_EQ(g_launch.n, 1);
        // Each tank counts its own firing pose: ten advances, then it stands.
        g_Stage.m_nBattleState = BS_SHELL_FLYING;
        pTank->m_nAnimTick = 0;
        for (int nCall = 1; nCall <= 131; ++nCall) {
            if (nSide == SIDE_FIRST)
                g_Player.Update();
            else
                g_Enemy.Update();
            ASSERT_EQ(pTank->m_nFrame, kFirePoseFrame) << "call " << nCall;
        }
        EXPECT_EQ(pTank->m_nFirePoseTicks, 10);
        EXPECT_EQ(DuelTank(DuelOtherSide(nSide))->m_nFirePoseTicks, 0);
        if (nSide == SIDE_FIRST)
            g_Player.Update();
        else
            g_Enemy.Update();
        EXPECT_EQ(pTank->m_nFrame, kTankIdleFrame);
    }
}

// The keyboard drives whichever tank's turn it is, also while its shell flies; the host hears
// whose turn it is, and nobody's on the banners.
TEST_F(DuelTest, KeysGoToTheActingTank) {
    HostSetActingSide(DuelActingSide);
    const struct {
        const char* szName;
        int nMode;
        int nBattleState;
        int bPlayerFires;
        int nActing;
    } cases[] = {
        {"first's turn", GM_BATTLE, BS_PLAYER_TURN, 1, SIDE_FIRST},
        {"second's turn", GM_BATTLE, BS_ENEMY_TURN, 0, SIDE_SECOND},
        {"second's shell in the air", GM_BATTLE, BS_SHELL_FLYING, 0, SIDE_SECOND},
        {"first's shell exploding", GM_BATTLE, BS_EXPLODING, 1, SIDE_FIRST},
        {"the intro of a stage the second opens", GM_STAGE_INTRO, BS_PLAYER_TURN, 0, SIDE_SECOND},
        {"a banner", GM_STAGE_CLEAR, BS_PLAYER_TURN, 1, SIDE_ANY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_nGameMode = c.nMode;
        g_Stage.m_nBattleState = c.nBattleState;
        g_Stage.m_bPlayerFires = c.bPlayerFires;
        EXPECT_EQ(DuelActingSide(), c.nActing);
        EXPECT_EQ(HostActingSide(), c.nActing);
        if (c.nActing == SIDE_ANY)
            continue;
        g_Player.m_nAngle = 0;
        g_Enemy.m_nAngle = 0;
        testhost::SetKey(DIK_UP, true);
        Controls();
        testhost::SetKey(DIK_UP, false);
        EXPECT_EQ(DuelTank(c.nActing)->m_nAngle, 360);
        EXPECT_EQ(DuelTank(DuelOtherSide(c.nActing))->m_nAngle, 0);
    }
    g_Duel.bOn = FALSE;
    g_nGameMode = GM_BATTLE;
    EXPECT_EQ(HostActingSide(), SIDE_ANY);
}

// After every explosion the turn goes to the other person, with a fresh move budget and its own
// last shot on the gauge; the computer's walk is never chosen.
TEST_F(DuelTest, TurnPassesBetweenTheTwo) {
    g_Player.m_fGauge = 4.5f;
    g_Enemy.m_fGauge = 9.0f;
    g_Player.m_nMovePoints = 3;
    g_Enemy.m_nMovePoints = 7;
    g_Player.m_nFrame = kChargeFrame;
    const struct {
        int nShooter;
        int nStateAfter;
        int bPlayerFiresAfter;
        float fGaugeAfter;
    } steps[] = {
        {SIDE_FIRST, BS_ENEMY_TURN, 0, 9.0f},
        {SIDE_SECOND, BS_PLAYER_TURN, 1, 4.5f},
        {SIDE_FIRST, BS_ENEMY_TURN, 0, 9.0f},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.nShooter);
        const int nNext = DuelOtherSide(s.nShooter);
        DuelTank(nNext)->m_nMovePoints = 5;
        g_Stage.m_bPlayerFires = s.nShooter == SIDE_FIRST ? 1 : 0;
        ExplodeAt(1000, 500);  // far from both tanks
        g_Shell.Update();
        EXPECT_EQ(g_Stage.m_nBattleState, s.nStateAfter);
        EXPECT_EQ(g_Stage.m_bPlayerFires, s.bPlayerFiresAfter);
        EXPECT_EQ(g_Stage.m_bCameraLock, 1);
        EXPECT_EQ(g_Shell.m_bActive, 0);
        EXPECT_EQ(DuelTank(nNext)->m_nMovePoints, 150);
        EXPECT_FLOAT_EQ(g_fPower, s.fGaugeAfter);
        EXPECT_EQ(DuelTank(s.nShooter)->m_nFrame, kTankIdleFrame);
        EXPECT_EQ(g_nGameMode, GM_BATTLE);
    }
    EXPECT_EQ(g_Enemy.m_nWalkLeft, 0);
    EXPECT_EQ(g_result.n, 0);
}

// A destroyed tank ends the stage: the survivor's person wins it and the loser opens the next;
// a blast that destroys both draws the stage, which is played again, opened by the other person.
TEST_F(DuelTest, StageEndsWithAWinnerOrADraw) {
    struct Case {
        const char* szName;
        int nStage;
        int nFirstHP, nSecondHP;
        int nOpener;
        int nMode;
        int nStageAfter;
        int nOutcome;  // -1: the stage goes on
        int nFirstWins, nSecondWins;
        int nOpenerAfter;
        int nDowns;
    };
    const Case cases[] = {
        {"second destroyed", 0, 300, 10, SIDE_FIRST, GM_STAGE_CLEAR, 1, DUEL_FIRST_WON, 1, 0,
         SIDE_SECOND, 1},
        {"first destroyed", 2, 10, 300, SIDE_FIRST, GM_STAGE_CLEAR, 3, DUEL_SECOND_WON, 0, 1,
         SIDE_FIRST, 1},
        {"first destroyed on the last stage", 4, 10, 300, SIDE_SECOND, GM_ALL_CLEAR, 4,
         DUEL_SECOND_WON, 0, 1, SIDE_FIRST, 1},
        {"both destroyed: a draw", 1, 10, 10, SIDE_FIRST, GM_STAGE_CLEAR, 1, DUEL_DRAW, 0, 0,
         SIDE_SECOND, 2},
        {"both destroyed on the last stage: played again", 4, 10, 10, SIDE_SECOND, GM_STAGE_CLEAR,
         4, DUEL_DRAW, 0, 0, SIDE_FIRST, 2},
        {"both hurt, both standing", 3, 300, 300, SIDE_FIRST, GM_BATTLE, 3, -1, 0, 0, SIDE_FIRST,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Duel = DuelState();
        g_Duel.bOn = TRUE;
        g_Duel.nOpener = c.nOpener;
        g_result = StageResult();
        const int nDowns = testhost::VoicePlayCount(SND_PLAYER_DOWN);
        const int nHits = testhost::VoicePlayCount(SND_HIT);
        const int nJingles = testhost::VoicePlayCount(SND_JINGLE);
        g_nGameMode = GM_BATTLE;
        g_nStage = c.nStage;
        g_Player.m_nHP = c.nFirstHP;
        g_Enemy.m_nHP = c.nSecondHP;
        // One blast between the two tanks reaches both.
        g_Enemy.m_nX = g_Player.m_nX + 40;
        g_Stage.m_bPlayerFires = 1;
        ExplodeAt(g_Player.m_nX + 20, g_Player.m_nY);
        g_Shell.Update();
        EXPECT_EQ(g_nGameMode, c.nMode);
        EXPECT_EQ(g_nStage, c.nStageAfter);
        EXPECT_LT(g_Player.m_nHP, c.nFirstHP);
        EXPECT_LT(g_Enemy.m_nHP, c.nSecondHP);
        EXPECT_GE(g_Player.m_nHP, 0);
        EXPECT_GE(g_Enemy.m_nHP, 0);
        EXPECT_EQ(testhost::VoicePlayCount(SND_HIT), nHits + 2);
        EXPECT_EQ(testhost::VoicePlayCount(SND_PLAYER_DOWN), nDowns + c.nDowns);
        EXPECT_EQ(testhost::VoicePlayCount(SND_JINGLE), nJingles + (c.nOutcome >= 0 ? 1 : 0));
        EXPECT_EQ(g_Duel.anWins[SIDE_FIRST], c.nFirstWins);
        EXPECT_EQ(g_Duel.anWins[SIDE_SECOND], c.nSecondWins);
        EXPECT_EQ(g_Duel.nOpener, c.nOpenerAfter);
        if (c.nOutcome < 0) {
            EXPECT_EQ(g_result.n, 0);
            EXPECT_EQ(g_Duel.nLastOutcome, DUEL_NO_RESULT);
            EXPECT_EQ(g_Stage.m_nBattleState, BS_ENEMY_TURN);
        } else {
            EXPECT_EQ(g_result.n, 1);
            EXPECT_EQ(g_result.nStage, c.nStage);
            EXPECT_EQ(g_result.nOutcome, c.nOutcome);
            EXPECT_EQ(g_Duel.nLastOutcome, c.nOutcome);
        }
    }
}

// The first stage's opener is tossed with the dice: different calendar seconds give both.
TEST_F(DuelTest, FirstOpenerIsTossed) {
    bool abSeen[3] = {false, false, false};
    for (int64_t nSeconds = 1000000000; nSeconds < 1000000040; ++nSeconds) {
        testhost::SetCalendarStart(nSeconds);
        g_Duel.nOpener = SIDE_ANY;
        const int nOpener = DuelPrepareStage();
        ASSERT_TRUE(nOpener == SIDE_FIRST || nOpener == SIDE_SECOND);
        abSeen[nOpener] = true;
        EXPECT_EQ(g_Stage.m_bPlayerFires, nOpener == SIDE_FIRST ? 1 : 0);
        EXPECT_EQ(g_Stage.m_nIntroEndTurn, DuelTank(nOpener)->m_nTurnState);
    }
    EXPECT_TRUE(abSeen[SIDE_FIRST]);
    EXPECT_TRUE(abSeen[SIDE_SECOND]);
}

// Five stages, one of them played twice after a draw: each stage is set up with its banner, the
// intro ends on the opener's turn, the loser opens the next, and the last screen shows the duel's
// winner.
TEST_F(DuelTest, CourseOfAWholeDuel) {
    // Distinct banner frames, to see which one each screen shows.
    const int kBannerFrames[] = {kDuelStageWonFrame, kDuelStageWonFrame + 1, kDuelDrawFrame,
                                 kDuelWonFrame, kDuelWonFrame + 1};
    for (int i = 0; i < 5; ++i)
        MakeFrame(&g_DuelSprites[kBannerFrames[i]], 41, 41, 20, 20, 0x0100 + i);
    testhost::SetKey(DIK_RETURN, true);
    testhost::SetKey(DIK_SPACE, true);
    g_Stage.m_Surface.Release();  // no stage pictures here: each stage is an empty box

    struct Stage {
        int nStage;    // set up now
        int nOpener;   // who opens it
        int nBanner;   // the banner shown before it (an index of kBannerFrames), -1 none
        int nOutcome;  // how it ends
    };
    const Stage course[] = {
        {0, SIDE_FIRST, -1, DUEL_SECOND_WON}, {1, SIDE_FIRST, 1, DUEL_DRAW},
        {1, SIDE_SECOND, 2, DUEL_FIRST_WON},  {2, SIDE_SECOND, 0, DUEL_FIRST_WON},
        {3, SIDE_SECOND, 0, DUEL_SECOND_WON}, {4, SIDE_FIRST, 1, DUEL_FIRST_WON},
    };
    g_Duel.nOpener = SIDE_FIRST;  // as if the toss had said so
    g_nGameMode = GM_STAGE_CLEAR;
    g_nStage = 0;
    for (const Stage& s : course) {
        SCOPED_TRACE("stage " + std::to_string(s.nStage));
        ASSERT_EQ(g_nGameMode, GM_STAGE_CLEAR);
        ClearBack(0xFFFF);
        SetupStage();
        EXPECT_EQ(g_nStage, s.nStage);
        EXPECT_EQ(g_Duel.nOpener, s.nOpener);
        if (s.nBanner >= 0) {
            EXPECT_EQ(testhost::PresentedPixel(320, 240), 0x0100 + s.nBanner);
        }
        EXPECT_EQ(g_Player.m_nHP, 300);
        EXPECT_EQ(g_Enemy.m_nHP, 300);
        EXPECT_EQ(g_nGameMode, GM_STAGE_INTRO);
        // The intro pans to the other tank, then back to the opener, whose turn then begins.
        for (int i = 0; i < 20000 && g_nGameMode == GM_STAGE_INTRO; ++i) {
            g_Player.Update();
            g_Enemy.Update();
        }
        ASSERT_EQ(g_nGameMode, GM_BATTLE);
        EXPECT_EQ(g_Stage.m_nBattleState, DuelTank(s.nOpener)->m_nTurnState);
        EXPECT_EQ(DuelActingSide(), s.nOpener);

        // The stage's end: a blast on the loser, or on both.
        g_Enemy.m_nX = g_Player.m_nX + 40;
        g_Enemy.m_nY = g_Player.m_nY;
        g_Player.m_nHP = s.nOutcome == DUEL_SECOND_WON ? 10 : 300;
        g_Enemy.m_nHP = s.nOutcome == DUEL_FIRST_WON ? 10 : 300;
        if (s.nOutcome == DUEL_DRAW) {
            g_Player.m_nHP = 10;
            g_Enemy.m_nHP = 10;
        }
        ExplodeAt(g_Player.m_nX + 20, g_Player.m_nY);
        g_Shell.Update();
        EXPECT_EQ(g_Duel.nLastOutcome, s.nOutcome);
    }
    EXPECT_EQ(g_nGameMode, GM_ALL_CLEAR);
    EXPECT_EQ(g_Duel.anWins[SIDE_FIRST], 3);
    EXPECT_EQ(g_Duel.anWins[SIDE_SECOND], 2);
    EXPECT_EQ(DuelLeader(), SIDE_FIRST);
    ShowAllClear();
    EXPECT_EQ(testhost::PresentedPixel(320, 240), 0x0103);
    EXPECT_EQ(testhost::QuitsPosted(), 1);
}

}  // namespace

namespace {

// The second tank faces the first: drawn from the duel's own frames facing left when they are
// loaded, from the tank set otherwise; its hot spots, and so its probes and box, are the set's.
TEST_F(DuelTest, SecondTankIsDrawnFacingLeft) {
    constexpr uint32_t kFacingLeft = 0x001F;
    for (int i = 0; i < kPlayerSpriteCount; ++i)
        MakeFrame(&g_DuelSprites[kDuelTankFrames + i], 33, 25, 16, 12, kFacingLeft);
    g_Stage.m_nBattleState = BS_SHELL_FLYING;  // nobody's camera
    const struct {
        const char* szName;
        bool bDuel;
        CTank* pTank;
        uint16_t nColour;
    } cases[] = {
        {"the second tank in a duel", true, &g_Enemy, kFacingLeft},
        {"the first tank in a duel", true, &g_Player, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        g_Duel.bOn = c.bDuel;
        g_Stage.m_rcCamera =
            RECT{c.pTank->m_nX - 320, kRestY - 240, c.pTank->m_nX + 320, kRestY + 240};
        if (c.pTank == &g_Enemy)
            g_Enemy.Update();
        else
            g_Player.Update();
        g_Display.Present();
        EXPECT_EQ(testhost::PresentedPixel(320, 240), c.nColour);
        EXPECT_EQ(c.pTank->m_nY, kRestY) << "settled by the set's hot spot";
    }
    // Without the duel's frames the set's picture is drawn.
    for (int i = 0; i < kPlayerSpriteCount; ++i)
        g_DuelSprites[kDuelTankFrames + i].m_Surface.Release();
    g_Stage.m_rcCamera = RECT{g_Enemy.m_nX - 320, kRestY - 240, g_Enemy.m_nX + 320, kRestY + 240};
    g_Enemy.Update();
    g_Display.Present();
    EXPECT_EQ(testhost::PresentedPixel(320, 240), kRed);
}

// The help line of the duel's panel for each turn and machine: at one machine it names whose
// turn it is; over the network the person who acts keeps the panel's own line ("your turn" and
// the keys), the one who watches is told whose turn it is. Nobody's turn: the panel's own.
TEST(DuelHelpLineTest, TheWatcherIsToldWhoseTurnItIs) {
    const struct {
        int nActing, nLocal, nFrame;
    } cases[] = {
        {SIDE_FIRST, SIDE_ANY, kDuelHelpFrame},
        {SIDE_SECOND, SIDE_ANY, kDuelHelpFrame + 1},
        {SIDE_FIRST, SIDE_FIRST, -1},
        {SIDE_SECOND, SIDE_SECOND, -1},
        {SIDE_FIRST, SIDE_SECOND, kDuelWatchFrame},
        {SIDE_SECOND, SIDE_FIRST, kDuelWatchFrame + 1},
        {SIDE_ANY, SIDE_ANY, -1},
        {SIDE_ANY, SIDE_FIRST, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DuelHelpFrame(c.nActing, c.nLocal), c.nFrame)
            << "acting " << c.nActing << ", at the machine of " << c.nLocal;
    }
    // No duel over the network here: the two people share this machine.
    g_Duel.bOn = TRUE;
    EXPECT_EQ(DuelLocalSide(), SIDE_ANY);
    g_Duel.bOn = FALSE;
}

}  // namespace
