/*
 * Runs each wrapped game step between the watcher's begin and end calls. Begin and End test their
 * pointers at every call, so a watcher may fill in only some of them.
 */
#include "app/step_watch.h"

#include "app/game.h"

StepWatch g_StepWatch = {nullptr, nullptr, nullptr};

namespace {

void Begin() {
    if (g_StepWatch.pfnBegin != nullptr)
        g_StepWatch.pfnBegin();
}

void End() {
    if (g_StepWatch.pfnEnd != nullptr)
        g_StepWatch.pfnEnd();
}

}  // namespace

extern "C" {

// Itanium mangling of functions without parameters: a new signature needs new names here.
void __real__Z11BattleFramev();
void __real__Z10SetupStagev();
void __real__Z10ShowDefeatv();
void __real__Z12ShowAllClearv();

void __wrap__Z11BattleFramev() {
    Begin();
    __real__Z11BattleFramev();
    End();
}

void __wrap__Z10SetupStagev() {
    Begin();
    __real__Z10SetupStagev();
    if (g_StepWatch.pfnStageSetUp != nullptr)
        g_StepWatch.pfnStageSetUp();
    End();
}

void __wrap__Z10ShowDefeatv() {
    Begin();
    __real__Z10ShowDefeatv();
    End();
}

void __wrap__Z12ShowAllClearv() {
    Begin();
    __real__Z12ShowAllClearv();
    End();
}

}  // extern "C"
