// What the host answers the game: the questions, one per function of the seam that gives the
// game something back, and an answer's values.
#pragma once

#include <cstdint>

namespace replay {

// The host's questions: one per function of the seam that gives the game something back.
enum Question {
    Q_END = 0,  // not a question: the record's end
    Q_CREATE_WINDOW,
    Q_OPEN_DISPLAY,
    Q_CLIENT_RECT,
    Q_SCREEN_SIZE,
    Q_PEEK_MESSAGE,
    Q_GET_MESSAGE,
    Q_ACQUIRE_KEYBOARD,
    Q_READ_KEYBOARD,
    Q_CURSOR,
    Q_CLOCK,
    Q_CALENDAR,
    Q_OPEN_AUDIO,
    Q_SET_VOICE,
    Q_VOICE_PLAYING,
    Q_STEP,
    Q_MUSIC_PORTS,
    Q_COUNT
};

// A keyboard read: its result and 256 key states.
constexpr int kMaxValues = 257;

struct Answer {
    int nQuestion = Q_END;
    int nCount = 0;
    int64_t anValue[kMaxValues] = {};
};

}  // namespace replay
