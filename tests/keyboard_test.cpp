// The keyboard on the test host: device set-up and its failures, the snapshot, and what
// happens when the window loses and regains the front.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "game_reset.h"
#include "test_host.h"

namespace {

// Drives the global input object and keyboard on the fake machine, whose keys, foreground and
// failing steps each test sets. The input object has to be created before the keyboard, which gets
// its device through it. Key changes reach IsKeyDown only through Update, which refreshes the
// snapshot in m_abKeys. When a read fails, Update keeps the old snapshot and tries to acquire the
// keyboard, so fresh keys arrive one Update later. Texts gathers the message boxes shown so far
// and checks their captions on the way.
std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (const auto& b : testhost::MessageBoxes()) {
        EXPECT_EQ(b.caption, "FAILED");
        v.push_back(b.text);
    }
    return v;
}

class KeyboardTest : public ::testing::Test {
protected:
    // The input object and keyboard are globals, so without the reset a device or snapshot would
    // carry over from one test to the next.
    void SetUp() override { ResetGame(); }

    // The keyboard's Create fails when the input object does not exist yet, hence the order.
    void CreateBoth() {
        ASSERT_EQ(g_Input.Create(nullptr, nullptr), S_OK);
        ASSERT_EQ(g_Keyboard.Create(nullptr, &g_Input), S_OK);
    }
};

TEST_F(KeyboardTest, TheSnapshotChangesOnlyOnUpdate) {
    CreateBoth();
    EXPECT_TRUE(testhost::IsKeyboardAcquired());
    // Before the first Update the whole snapshot reads up, although the keyboard is already
    // acquired.
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(g_Keyboard.IsKeyDown(k), 0) << k;

    testhost::SetKey(DIK_SPACE, true);
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE), 0);  // not read yet
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE), 1);
    // The snapshot keeps the device's raw byte; IsKeyDown reduces its top bit to 0 or 1.
    EXPECT_EQ(g_Keyboard.m_abKeys[DIK_SPACE], 0x80);
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_RETURN), 0);

    // Held over many frames it reads down in every one: no edge detection.
    g_Keyboard.Update();
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE), 1);

    // One key goes up and another down between two updates, and a single Update must show both.
    testhost::SetKey(DIK_SPACE, false);
    testhost::SetKey(DIK_LEFT, true);
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE), 0);
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_LEFT), 1);
    EXPECT_TRUE(Texts().empty());
}

// The code is cut to its low byte before the lookup. DIK_SPACE is 0x39 (57): 57 + 256 = 313 and 57
// - 256 = -199 both have 0x39 as their low byte, so neither reads outside the 256 entries.
TEST_F(KeyboardTest, OnlyTheLowEightBitsOfTheKeyCodeCount) {
    CreateBoth();
    testhost::SetKey(DIK_SPACE, true);
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE + 256), 1);
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE - 256), 1);
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_RETURN + 512), 0);
}

// Writes the snapshot directly, without a device. 0x7F has every bit but the top one set and reads
// up; 0xFF has the top one too and reads down.
TEST_F(KeyboardTest, ABitOtherThanSevenIsNotADownKey) {
    g_Keyboard.m_abKeys[DIK_UP] = 0x7F;
    g_Keyboard.m_abKeys[DIK_DOWN] = 0xFF;
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_UP), 0);
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_DOWN), 1);
}

TEST_F(KeyboardTest, LosingTheFrontKeepsTheSnapshotAndComingBackRestoresIt) {
    CreateBoth();
    testhost::SetKey(DIK_RIGHT, true);
    g_Keyboard.Update();

    testhost::SetForeground(false);
    // Let go while the window is behind: the game goes on seeing the key down until a read
    // succeeds again.
    testhost::SetKey(DIK_RIGHT, false);
    g_Keyboard.Update();  // input lost: the old snapshot stays, acquiring fails
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_RIGHT), 1);
    EXPECT_FALSE(testhost::IsKeyboardAcquired());
    g_Keyboard.Update();  // not acquired: still the old snapshot
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_RIGHT), 1);

    // Back in front: a failed read takes the keyboard again, the next read succeeds.
    testhost::SetForeground(true);
    g_Keyboard.Update();
    EXPECT_TRUE(testhost::IsKeyboardAcquired());
    // The Update before this one only took the keyboard back; this one reads it and sees the
    // release.
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_RIGHT), 0);
    EXPECT_TRUE(Texts().empty());
}

// Being in front again is not enough: the loss in between still costs one failed read, which
// leaves the snapshot as it was.
TEST_F(KeyboardTest, ALostInputRegainedAtOnceReadsOnTheNextUpdate) {
    CreateBoth();
    testhost::SetForeground(false);
    testhost::SetForeground(true);  // back before the game read again
    testhost::SetKey(DIK_UP, true);
    g_Keyboard.Update();  // input lost, taken again
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_UP), 0);
    EXPECT_TRUE(testhost::IsKeyboardAcquired());
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_UP), 1);
}

// Create returns S_OK even though the keyboard could not be acquired, so starting behind other
// windows is no failure. The first Update in front acquires, the second reads.
TEST_F(KeyboardTest, AKeyboardCreatedBehindOtherWindowsIsTakenByALaterUpdate) {
    testhost::SetForeground(false);
    CreateBoth();
    EXPECT_FALSE(testhost::IsKeyboardAcquired());
    testhost::SetForeground(true);
    testhost::SetKey(DIK_DOWN, true);
    g_Keyboard.Update();
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_DOWN), 1);
}

// The Escape message must stay queued for the game's own message loop.
TEST_F(KeyboardTest, UpdateReadsKeysWithoutTakingWindowMessages) {
    CreateBoth();
    testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
    g_Keyboard.Update();
    EXPECT_EQ(testhost::QueuedMessages(), 1u);
}

// The refused second call shows one box and leaves the first object in place, and a Release still
// frees it.
TEST_F(KeyboardTest, ASecondInputCreateKeepsTheFirstObject) {
    ASSERT_EQ(g_Input.Create(nullptr, nullptr), S_OK);
    EXPECT_EQ(g_Input.Create(nullptr, nullptr), E_FAIL);
    EXPECT_TRUE(g_Input.IsCreated());
    EXPECT_EQ(Texts(), std::vector<std::string>{"이미 오브젝트 생성했슴"});
    g_Input.Release();
    EXPECT_FALSE(g_Input.IsCreated());
}

struct SetUpFailure {
    int nStep;
    // The result expected of the input object's Create; the keyboard's Create is expected to fail
    // in every case.
    HRESULT hrInput;
    std::vector<std::string> texts;
};

TEST_F(KeyboardTest, EachFailedSetUpStepShowsItsMessageAndLeavesNoDevice) {
    // With the first step failing, both calls show a box, since the keyboard is still tried on an
    // input object that was not created. In the other cases only the keyboard complains.
    const SetUpFailure kCases[] = {
        {HS_INPUT_CREATE, E_FAIL, {"DirectInputCreateEx FAILED", "CreateDeviceEx FAILED"}},
        {HS_KEYBOARD_DEVICE, S_OK, {"CreateDeviceEx FAILED"}},
        {HS_KEYBOARD_FORMAT, S_OK, {"SetDataFormat FAILED"}},
        {HS_KEYBOARD_COOPERATIVE, S_OK, {"SetCooperativeLevel FAILED"}},
    };
    for (const SetUpFailure& c : kCases) {
        SCOPED_TRACE(c.texts.back());
        // The reset clears the previous case's boxes and failing step, so it has to come before
        // FailStep.
        ResetGame();
        testhost::FailStep(c.nStep);
        EXPECT_EQ(g_Input.Create(nullptr, nullptr), c.hrInput);
        EXPECT_EQ(g_Input.IsCreated(), c.hrInput == S_OK);
        EXPECT_EQ(g_Keyboard.Create(nullptr, &g_Input), E_FAIL);
        // Holds for the format and cooperative level steps as well, where getting the device
        // itself was not the step that failed.
        EXPECT_FALSE(g_Keyboard.m_lpDIDevice);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_FALSE(testhost::IsKeyboardAcquired());

        // Without a device every key reads up, and Update touches nothing.
        testhost::SetKey(DIK_SPACE, true);
        g_Keyboard.Update();
        EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE), 0);
        EXPECT_FALSE(testhost::IsKeyboardAcquired());
    }
}

// A null input object and one that was not created end in the same refusal, with one box each.
TEST_F(KeyboardTest, AKeyboardWithoutAnInputObjectIsRefused) {
    EXPECT_EQ(g_Keyboard.Create(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(g_Keyboard.Create(nullptr, &g_Input), E_FAIL);  // g_Input never created
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"CreateDeviceEx FAILED", "CreateDeviceEx FAILED"}));
    EXPECT_FALSE(g_Keyboard.m_lpDIDevice);
    EXPECT_FALSE(testhost::IsKeyboardAcquired());
}

TEST_F(KeyboardTest, AReleasedKeyboardNoLongerReads) {
    CreateBoth();
    testhost::SetKey(DIK_SPACE, true);
    g_Keyboard.Update();
    // Release gives up the device but does not clear the snapshot, so a key held at that moment
    // goes on reading down.
    g_Keyboard.Release();
    testhost::SetKey(DIK_SPACE, false);
    g_Keyboard.Update();
    EXPECT_EQ(g_Keyboard.IsKeyDown(DIK_SPACE), 1);  // the last snapshot, never read again
}

}  // namespace
