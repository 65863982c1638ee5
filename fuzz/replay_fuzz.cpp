// Any bytes at all as a replay: the reader must neither crash nor hang nor read past the file,
// and playing it back at the seam must stop cleanly at whatever it cannot use. The first byte
// chooses what the rest is: the whole file as it stands, or the answers alone, put behind a
// good header and deflated here, so the answers' decoding is reached without first having to
// guess a deflate stream. Whatever the record holds, what the refusal or the warning says (and
// what a setting the game does not know makes it say) can be printed: no control byte, no
// broken UTF-8.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/recorded_settings.h"
#include "fixture_files.h"
#include "host/replay/host_replay.h"
#include "host/text/printable.h"
#include "test_host.h"

namespace {

std::string g_Path;
std::string g_DataDir;
bool g_bEnded = false;

void OnEnd(const char*) {
    g_bEnded = true;
}

void RemoveDataDir() {
    rmdir(g_DataDir.c_str());
}

// A header of this format with the digests of the (empty) data folder.
std::vector<uint8_t> GoodHeader() {
    const std::string path = g_Path + ".header";
    std::string error;
    if (!replay::StartRecording(path, "fuzz", g_DataDir, {}, &error))
        std::abort();
    replay::FinishRecording();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        std::abort();
    std::vector<uint8_t> bytes;
    int c = 0;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    std::remove(path.c_str());
    // Everything after the header is the deflated end of an empty record: find where it
    // starts by deflating that end alone.
    const uint8_t nEnd = 0;
    std::vector<uint8_t> stream(compressBound(1));
    uLongf nStream = stream.size();
    if (compress2(stream.data(), &nStream, &nEnd, 1, Z_DEFAULT_COMPRESSION) != Z_OK ||
        nStream > bytes.size())
        std::abort();
    bytes.resize(bytes.size() - nStream);
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "CORVALE-REPLAY\n", 16) != 0)
        std::abort();
    return bytes;
}

// A message to be printed holds the record's bytes only as Printable gives them: the same text,
// but for its backslashes, once more through Printable (which changes only what cannot be
// printed, and doubles a backslash).
void CheckPrintable(const std::string& message) {
    auto bare = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
        return text;
    };
    if (bare(text::Printable(message)) != bare(message))
        std::abort();
}

// Asks the question the record holds next, as the game would, until playback ends.
void PlayBack() {
    unsigned char abKeys[256] = {};
    HostMessage msg = {};
    HostAudioFormat format = {};
    HostMusicPort ports[4] = {};
    RECT rc = {};
    int a = 0;
    int b = 0;
    replay::Reader reader;
    std::string error;
    if (!reader.Open(g_Path, &error))
        return;
    replay::Answer next;
    for (int n = 0; n < 100000 && !g_bEnded && replay::Playing(); ++n) {
        const int nQuestion =
            reader.Read(&next) == replay::Reader::READ_OK ? next.nQuestion : replay::Q_CLOCK;
        const int nArgument = next.nCount > 0 ? static_cast<int>(next.anValue[0] & 0xFF) : 0;
        switch (nQuestion) {
            case replay::Q_CREATE_WINDOW:
                HostCreateWindow("fuzz");
                break;
            case replay::Q_OPEN_DISPLAY:
                HostOpenDisplay(nullptr, 640, 480, TRUE);
                break;
            case replay::Q_CLIENT_RECT:
                HostClientRect(nullptr, &rc);
                break;
            case replay::Q_SCREEN_SIZE:
                HostScreenSize(&a, &b);
                break;
            case replay::Q_PEEK_MESSAGE:
                HostPeekMessage();
                break;
            case replay::Q_GET_MESSAGE:
                HostGetMessage(&msg);
                break;
            case replay::Q_ACQUIRE_KEYBOARD:
                HostAcquireKeyboard();
                break;
            case replay::Q_READ_KEYBOARD:
                HostReadKeyboard(abKeys);
                break;
            case replay::Q_CURSOR:
                HostCursorPos(&a, &b);
                break;
            case replay::Q_CALENDAR:
                HostCalendarSeconds();
                break;
            case replay::Q_OPEN_AUDIO:
                HostCloseAudio();
                HostOpenAudio(8, &format);
                break;
            case replay::Q_SET_VOICE:
                HostSetVoice(nArgument, abKeys, sizeof abKeys);
                break;
            case replay::Q_VOICE_PLAYING:
                HostIsVoicePlaying(nArgument);
                break;
            case replay::Q_STEP:
                HostStepSucceeds(nArgument);
                break;
            case replay::Q_MUSIC_PORTS:
                HostMusicPorts(ports, 4, &a);
                break;
            default:
                HostMilliseconds();
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_Path = fixture::ScratchPath("replay-fuzz-input");
    char szDir[] = "/tmp/corvale-replay-fuzz-XXXXXX";
    if (mkdtemp(szDir) == nullptr)
        std::abort();
    g_DataDir = szDir;
    std::atexit(RemoveDataDir);
    replay::SetPlaybackEnd(OnEnd);
    // Seeds, when asked for: a real little record and the same answers alone.
    if (const char* szSeeds = std::getenv("CORVALE_FUZZ_SEEDS")) {
        const std::string dir = szSeeds;
        const std::string record = g_Path + ".seed";
        std::string error;
        testhost::Reset();
        if (replay::StartRecording(record, "fuzz", g_DataDir, {{"pan_step", 1}}, &error)) {
            unsigned char abKeys[256] = {};
            HostAudioFormat format = {};
            HostMusicPort port = {};
            int a = 0;
            HostCreateWindow("seed");
            HostOpenAudio(8, &format);
            HostMusicPorts(&port, 1, &a);
            for (int i = 0; i < 50; ++i) {
                testhost::SetKey(0x39, i % 7 == 0);
                HostPeekMessage();
                HostMilliseconds();
                HostReadKeyboard(abKeys);
                HostCursorPos(&a, &a);
                HostIsVoicePlaying(i % 8);
            }
            testhost::PushMessage(HM_KEYDOWN, VK_ESCAPE);
            HostMessage msg = {};
            HostGetMessage(&msg);
            replay::FinishRecording();
            // The first byte: the file as it stands.
            std::vector<uint8_t> file = {0};
            FILE* f = std::fopen(record.c_str(), "rb");
            int c = 0;
            while (f != nullptr && (c = std::fgetc(f)) != EOF)
                file.push_back(static_cast<uint8_t>(c));
            if (f != nullptr)
                std::fclose(f);
            std::remove(record.c_str());
            fixture::WriteFile(dir + "/record.replay", file);
        }
        std::vector<uint8_t> answers = {
            0x80 | replay::Q_CLOCK,        replay::Q_CLOCK, 1, 4, 0x40 | replay::Q_CLOCK,
            0x20 | replay::Q_READ_KEYBOARD};
        answers.insert(answers.begin(), 1);  // the first byte: the answers alone
        fixture::WriteFile(dir + "/answers.bin", answers);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0)
        return 0;
    static const std::vector<uint8_t> header = GoodHeader();
    std::vector<uint8_t> bytes;
    if (pData[0] & 1) {
        bytes = header;
        std::vector<uint8_t> stream(compressBound(nSize - 1));
        uLongf nStream = stream.size();
        if (compress2(stream.data(), &nStream, pData + 1, nSize - 1, Z_BEST_SPEED) != Z_OK)
            std::abort();
        bytes.insert(bytes.end(), stream.begin(), stream.begin() + nStream);
    } else {
        bytes.assign(pData + 1, pData + nSize);
    }

    // The reader alone, from memory: every answer it gives is one it can hold.
    replay::Reader reader;
    std::string error;
    if (reader.OpenBytes(bytes.data(), bytes.size(), &error)) {
        replay::Answer a;
        long long n = 0;
        while (reader.Read(&a) == replay::Reader::READ_OK) {
            if (a.nQuestion <= replay::Q_END || a.nQuestion >= replay::Q_COUNT || a.nCount < 0 ||
                a.nCount > replay::kMaxValues)
                std::abort();
            ++n;
        }
        if (n != reader.Answers())
            std::abort();
    }

    // Played back at the seam, from the file.
    if (!fixture::WriteFile(g_Path, bytes))
        std::abort();
    testhost::Reset();
    g_bEnded = false;
    std::string warning;
    if (replay::StartPlayback(g_Path, "fuzz", g_DataDir, &error, &warning)) {
        CheckPrintable(warning);
        std::string settingError;
        if (!ApplyGameSettings(replay::PlaybackSettings(), &settingError))
            CheckPrintable(settingError);
        PlayBack();
    } else {
        CheckPrintable(error);
    }
    replay::FinishPlayback();
    return 0;
}
