#include "app/game.h"

namespace {

// Stands for the program's module: the game only passes it along.
char g_Module;
constexpr int kShowDefault = 10;

}  // namespace

int main() {
    return WinMain(reinterpret_cast<HINSTANCE>(&g_Module), nullptr, nullptr, kShowDefault);
}
