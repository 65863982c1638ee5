#include "players.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/globals.h"
#include "battle/flight.h"
#include "host/host.h"
#include "platform/keyboard.h"
#include "test_host.h"

namespace sim {

namespace {

constexpr int kTankBoxFrame = 6;
constexpr int kBlastBoxFrame = 9;
constexpr int kMaxAngle = 360;
constexpr float kPowerStep = 0.5f;
constexpr int kPowerSteps = 30;  // 0 to 15 in halves: what a charge can reach
// A trial that has not come to rest after this many steps is not a shot to take.
constexpr int kMaxTrialSteps = 100000;

Player* g_pFirst = nullptr;
Player* g_pSecond = nullptr;

// The tank a side drives.
CTank& TankOf(int nSide) {
    return *DuelTank(nSide);
}

// A heading as the angle in the tank's own frame that fires it: the same for a tank facing
// right, the mirror image for one facing left (the mirror is its own inverse).
int OwnAngle(const CTank& tank, int nHeading) {
    if (tank.m_nFacing != FACING_LEFT)
        return nHeading;
    return (540 - nHeading) % kMaxAngle;
}

RECT BoxAround(int x, int y, const CSprite* pFrame) {
    const int hx = pFrame != nullptr ? pFrame->GetHotX() : 0;
    const int hy = pFrame != nullptr ? pFrame->GetHotY() : 0;
    return RECT{x - hx, y - hy, x + hx, y + hy};
}

const CSprite* TankFrame(const CSprite* pSprites) {
    return pSprites != nullptr ? &pSprites[kTankBoxFrame] : nullptr;
}

int Damage(const RECT& rcBlast, const RECT& rcTank) {
    RECT rc;
    if (!IntersectRect(&rc, &rcBlast, &rcTank))
        return 0;
    return (rc.right - rc.left) + (rc.bottom - rc.top);
}

// Presses of one aim key that take the heading from nFrom to nTo, by the tank's own rule:
// Up lowers it and goes from 1 to 360, Down raises it and goes from 359 or 360 to 0.
int Presses(int nFrom, int nTo, int nKey) {
    int a = nFrom;
    for (int n = 0; n <= kMaxAngle + 1; ++n) {
        if (a == nTo)
            return n;
        if (nKey == DIK_UP) {
            a = a - 1;
            if (a <= 0)
                a = kMaxAngle;
        } else {
            a = a + 1;
            if (a >= kMaxAngle)
                a = 0;
        }
    }
    return -1;
}

// The aim key to press now, 0 when the heading is right.
int AimKey(int nFrom, int nTo) {
    const int nDown = Presses(nFrom, nTo, DIK_DOWN);
    const int nUp = Presses(nFrom, nTo, DIK_UP);
    if (nDown == 0 || nUp == 0)
        return 0;
    if (nUp < 0)
        return DIK_DOWN;
    if (nDown < 0)
        return DIK_UP;
    return nUp < nDown ? DIK_UP : DIK_DOWN;
}

int AimDistance(int nFrom, int nTo) {
    const int nDown = Presses(nFrom, nTo, DIK_DOWN);
    const int nUp = Presses(nFrom, nTo, DIK_UP);
    if (nDown < 0)
        return nUp;
    if (nUp < 0)
        return nDown;
    return nUp < nDown ? nUp : nDown;
}

// A player that turns to a heading and charges to a power on each of its turns.
class ShotPlayer : public Player {
public:
    explicit ShotPlayer(int nSide) : m_nSide(nSide) {}

    void OnKeyRead() override {
        const CTank& me = TankOf(m_nSide);
        const bool bMyTurn = g_nGameMode == GM_BATTLE &&
                             g_Stage.m_nBattleState == me.m_nTurnState &&
                             g_Stage.m_bCameraLock == 0;
        if (!bMyTurn) {
            m_bPlanned = false;
            return;
        }
        if (!m_bPlanned) {
            Plan(&m_nAngle, &m_fPower);
            m_bPlanned = true;
        }
        if (g_bCharging != 0) {
            // Let go once the gauge shows the power: the shot flies with it.
            if (g_fPower < m_fPower)
                testhost::SetKey(DIK_SPACE, true);
            return;
        }
        const int nKey = AimKey(me.m_nAngle, OwnAngle(me, m_nAngle));
        testhost::SetKey(nKey != 0 ? nKey : DIK_SPACE, true);
    }

protected:
    // The heading and power of this turn's shot.
    virtual void Plan(int* pnAngle, float* pfPower) = 0;
    const CTank& Me() const { return TankOf(m_nSide); }
    const CTank& Opponent() const { return TankOf(DuelOtherSide(m_nSide)); }

private:
    int m_nSide;
    bool m_bPlanned = false;
    int m_nAngle = 0;
    float m_fPower = 0.0f;
};

class SelfPlayer : public ShotPlayer {
public:
    using ShotPlayer::ShotPlayer;

protected:
    void Plan(int* pnAngle, float* pfPower) override {
        *pnAngle = 90;
        *pfPower = 0.0f;
    }
};

class AimPlayer : public ShotPlayer {
public:
    using ShotPlayer::ShotPlayer;

protected:
    // Flies every heading and power the tank can fire, from where it stands, by the shell's
    // own flight step, and takes the trial that hurts the opponent most and itself not at all
    // (or, when every shot would hurt it, least). Ties go to the explosion nearer the
    // opponent, then to the heading fewer key presses away, then to the lower power.
    void Plan(int* pnAngle, float* pfPower) override {
        int nHotX = 0;
        int nHotY = 0;
        ShellProbeOffsets(&nHotX, &nHotY);
        const CTank& me = Me();
        const CTank& opponent = Opponent();
        const RECT rcPlayer = BoxAround(me.m_nX, me.m_nY, TankFrame(me.m_pSprites));
        const RECT rcEnemy =
            BoxAround(opponent.m_nX, opponent.m_nY, TankFrame(opponent.m_pSprites));
        const CSprite* pBlast = &g_BlastSprites[kBlastBoxFrame];

        struct Choice {
            bool bValid = false;
            int nSelf = 0;
            int nDamage = 0;
            long long nMiss = 0;  // squared distance of the explosion from the opponent
            int nPresses = 0;
            int nAngle = 0;
            float fPower = 0.0f;
        };
        Choice best;
        const auto better = [](const Choice& a, const Choice& b) {
            if (!b.bValid)
                return true;
            if (a.nSelf != b.nSelf)
                return a.nSelf < b.nSelf;
            if (a.nDamage != b.nDamage)
                return a.nDamage > b.nDamage;
            if (a.nDamage == 0 && a.nMiss != b.nMiss)
                return a.nMiss < b.nMiss;
            if (a.nPresses != b.nPresses)
                return a.nPresses < b.nPresses;
            return a.fPower < b.fPower;
        };

        for (int nAngle = 0; nAngle < kMaxAngle; ++nAngle) {
            const int nPresses = AimDistance(me.m_nAngle, OwnAngle(me, nAngle));
            for (int k = 0; k <= kPowerSteps; ++k) {
                const float fPower = kPowerStep * k;
                FlightArc arc;
                StartArc(&arc, me.m_nX, me.m_nY, fPower, nAngle);
                bool bRest = false;
                for (int n = 0; n < kMaxTrialSteps; ++n) {
                    const FlightStepResult step = FlyArcStep(&arc, g_Stage, nHotX, nHotY);
                    if (step.nOutcome == FLIGHT_UNREADABLE)
                        break;
                    if (step.nOutcome == FLIGHT_REST) {
                        bRest = true;
                        break;
                    }
                }
                if (!bRest)
                    continue;
                const RECT rcBlast = BoxAround(arc.nX, arc.nY, pBlast);
                Choice c;
                c.bValid = true;
                c.nSelf = Damage(rcBlast, rcPlayer);
                c.nDamage = Damage(rcBlast, rcEnemy);
                const long long dx = arc.nX - opponent.m_nX;
                const long long dy = arc.nY - opponent.m_nY;
                c.nMiss = dx * dx + dy * dy;
                c.nPresses = nPresses;
                c.nAngle = nAngle;
                c.fPower = fPower;
                if (better(c, best))
                    best = c;
            }
        }
        // No trial came to rest (the picture could not be read): no shot is better than
        // another, so the one that needs no key but a tap.
        *pnAngle = best.bValid ? best.nAngle : me.Heading();
        *pfPower = best.bValid ? best.fPower : 0.0f;
    }
};

// ---- Key file ----

struct KeyLine {
    long nStep = 0;
    std::vector<int> keys;
    bool bEscape = false;
    bool bCursor = false;
    int nCursorX = 0;
    int nCursorY = 0;
};

int KeyCode(const std::string& name) {
    static const struct {
        const char* szName;
        int nKey;
    } kNames[] = {{"left", DIK_LEFT},    {"right", DIK_RIGHT}, {"up", DIK_UP},
                  {"down", DIK_DOWN},    {"space", DIK_SPACE}, {"enter", DIK_RETURN},
                  {"return", DIK_RETURN}};
    for (const auto& k : kNames) {
        if (name == k.szName)
            return k.nKey;
    }
    if (name.empty() || name.size() > 3)
        return -1;
    for (char c : name) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
    }
    const int n = std::atoi(name.c_str());
    return n >= 0 && n < 256 ? n : -1;
}

bool ParseCursor(const std::string& value, int* px, int* py) {
    const size_t nComma = value.find(',');
    if (nComma == std::string::npos)
        return false;
    char* pEnd = nullptr;
    const std::string sx = value.substr(0, nComma);
    const std::string sy = value.substr(nComma + 1);
    const long x = std::strtol(sx.c_str(), &pEnd, 10);
    if (sx.empty() || *pEnd != '\0')
        return false;
    const long y = std::strtol(sy.c_str(), &pEnd, 10);
    if (sy.empty() || *pEnd != '\0')
        return false;
    if (x < -100000 || x > 100000 || y < -100000 || y > 100000)
        return false;
    *px = static_cast<int>(x);
    *py = static_cast<int>(y);
    return true;
}

class KeyFilePlayer : public Player {
public:
    KeyFilePlayer(std::vector<KeyLine> lines, int nSide)
        : m_Lines(std::move(lines)), m_nSide(nSide) {}

    void OnStep(int nStep) override {
        while (m_nNext < m_Lines.size() && m_Lines[m_nNext].nStep <= nStep) {
            const KeyLine& line = m_Lines[m_nNext++];
            m_Held = line.keys;
            if (line.bEscape)
                testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
            if (line.bCursor)
                testhost::SetCursor(line.nCursorX, line.nCursorY);
        }
    }

    void OnKeyRead() override {
        // In a duel these hands hold the keys only in their own side's time.
        const int nActing = DuelActingSide();
        if (nActing != SIDE_ANY && nActing != m_nSide)
            return;
        for (int nKey : m_Held) {
            testhost::SetKey(nKey, true);
        }
    }

private:
    std::vector<KeyLine> m_Lines;
    int m_nSide;
    size_t m_nNext = 0;
    std::vector<int> m_Held;
};

}  // namespace

std::unique_ptr<Player> MakeAimPlayer(int nSide) {
    return std::make_unique<AimPlayer>(nSide);
}
std::unique_ptr<Player> MakeSelfPlayer(int nSide) {
    return std::make_unique<SelfPlayer>(nSide);
}

std::unique_ptr<Player> MakeKeyFilePlayer(const std::string& file, std::string* pError, int nSide) {
    std::ifstream in(file);
    if (!in) {
        *pError = "cannot read the key file " + file;
        return nullptr;
    }
    std::vector<KeyLine> lines;
    std::string text;
    int nLine = 0;
    long nLastStep = -1;
    while (std::getline(in, text)) {
        ++nLine;
        const size_t nHash = text.find('#');
        if (nHash != std::string::npos)
            text.erase(nHash);
        std::istringstream words(text);
        std::string word;
        if (!(words >> word))
            continue;
        const std::string where = file + ":" + std::to_string(nLine) + ": ";
        char* pEnd = nullptr;
        const long nStep = std::strtol(word.c_str(), &pEnd, 10);
        if (*pEnd != '\0' || nStep < 0) {
            *pError = where + "a line starts with its step number, not '" + word + "'";
            return nullptr;
        }
        if (nStep <= nLastStep) {
            *pError = where + "steps must grow from line to line";
            return nullptr;
        }
        nLastStep = nStep;
        KeyLine line;
        line.nStep = nStep;
        while (words >> word) {
            if (word == "-")
                continue;
            if (word == "escape") {
                line.bEscape = true;
            } else if (word.rfind("cursor=", 0) == 0) {
                if (!ParseCursor(word.substr(7), &line.nCursorX, &line.nCursorY)) {
                    *pError = where + "cursor=X,Y expected, not '" + word + "'";
                    return nullptr;
                }
                line.bCursor = true;
            } else {
                const int nKey = KeyCode(word);
                if (nKey < 0) {
                    *pError = where + "unknown key '" + word + "'";
                    return nullptr;
                }
                line.keys.push_back(nKey);
            }
        }
        lines.push_back(line);
    }
    return std::make_unique<KeyFilePlayer>(std::move(lines), nSide);
}

void InstallKeyHook(Player* pFirst, Player* pSecond) {
    g_pFirst = pFirst;
    g_pSecond = pSecond;
    testhost::SetKeyReadHook([] {
        testhost::ReleaseAllKeys();
        if (g_pFirst != nullptr)
            g_pFirst->OnKeyRead();
        if (g_pSecond != nullptr)
            g_pSecond->OnKeyRead();
        // The banners wait for their key; the runner gives it at once.
        if (g_nGameMode == GM_STAGE_CLEAR)
            testhost::SetKey(DIK_RETURN, true);
        else if (g_nGameMode == GM_DEFEAT || g_nGameMode == GM_ALL_CLEAR)
            testhost::SetKey(DIK_SPACE, true);
    });
}

void OnStepBegin(int nStep) {
    if (g_pFirst != nullptr)
        g_pFirst->OnStep(nStep);
    if (g_pSecond != nullptr)
        g_pSecond->OnStep(nStep);
}

}  // namespace sim
