// The shell: ballistic flight, ricochet, explosion and damage.
#pragma once

#include <cstdint>

class CShell {
public:
    CShell() {}
    // Nothing to release: the shell holds only numbers.
    ~CShell() = default;
    CShell(const CShell&) = default;
    CShell& operator=(const CShell&) = default;

    void Launch(int x, int y, float fPower, int nAngle);
    void Restart();
    void Fly();
    void Update();
    void ApplyDamage();

    int32_t m_nX0 = 0;
    int32_t m_nY0 = 0;
    double m_dAngle = 0.0;
    int32_t m_nAngle = 0;
    float m_fTime = 0.0f;
    float m_fPower = 0.0f;
    int32_t m_bActive = 0;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
};
