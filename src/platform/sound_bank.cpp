// The sound bank: each slot one voice of the mixer. WAV files are walked chunk by chunk here,
// in the designed order and with the designed messages; SDL converts the samples to the
// mixer's format.
#include "platform/sound_bank.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/host.h"
#include "platform/texts.h"

namespace {

constexpr const char* kSoundCaption = MessageId("Sound effects");

// The game's bank has 8 slots; the device starts with a voice for each.
constexpr int kInitialVoices = 8;

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t kFormatBytes = 16;      // the fixed part of "fmt "
constexpr uint32_t kExtensibleBytes = 22;  // valid bits, channel mask, sub-format
// The sub-format of an extensible file: the plain format tag, then this fixed tail.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// What a sound buffer of the original device could hold: its frequency range and size.
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 200000;
constexpr uint64_t kMaxBufferBytes = 0x0FFFFFFF;
// The most the converter may work in: its input times its growth.
constexpr uint64_t kMaxWorkBytes = 0x20000000;

constexpr uint32_t FourCC(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct FileCloser {
    void operator()(FILE* p) const { std::fclose(p); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct Chunk {
    uint32_t nId = 0;
    uint64_t nDataOffset = 0;  // first byte behind the chunk's header
    uint32_t nSize = 0;        // as the chunk declares it
};

// A WAV file read by position; nothing is trusted beyond the bytes the file holds.
class CRiffFile {
public:
    explicit CRiffFile(FILE* pFile) : m_pFile(pFile) {
        if (std::fseek(pFile, 0, SEEK_END) == 0) {
            const long nEnd = std::ftell(pFile);
            if (nEnd > 0)
                m_nFileSize = static_cast<uint64_t>(nEnd);
        }
    }

    uint64_t Size() const { return m_nFileSize; }

    // Reads up to nBytes at nOffset; returns how many were read.
    size_t ReadAt(uint64_t nOffset, void* pDest, size_t nBytes) {
        if (nBytes == 0 || nOffset >= m_nFileSize)
            return 0;
        if (nBytes > m_nFileSize - nOffset)
            nBytes = static_cast<size_t>(m_nFileSize - nOffset);
        if (std::fseek(m_pFile, static_cast<long>(nOffset), SEEK_SET) != 0)
            return 0;
        return std::fread(pDest, 1, nBytes, m_pFile);
    }

    // Bytes of a chunk's data that the file really holds.
    uint64_t Present(const Chunk& chunk) const {
        if (chunk.nDataOffset >= m_nFileSize)
            return 0;
        const uint64_t nLeft = m_nFileSize - chunk.nDataOffset;
        return chunk.nSize < nLeft ? chunk.nSize : nLeft;
    }

    // Walks the chunks from nFrom up to nEnd for the first with the given id (and, for a
    // RIFF chunk, form type). Chunks are padded to an even size.
    bool Find(uint64_t nFrom, uint64_t nEnd, uint32_t nId, uint32_t nForm, Chunk* pChunk) {
        if (nEnd > m_nFileSize)
            nEnd = m_nFileSize;
        uint64_t nPos = nFrom;
        while (nPos + 8 <= nEnd) {
            uint8_t abHeader[12];
            const size_t nRead = ReadAt(nPos, abHeader, nForm != 0 ? 12 : 8);
            if (nRead < 8)
                return false;
            Chunk chunk;
            chunk.nId = Le32(abHeader);
            chunk.nSize = Le32(abHeader + 4);
            chunk.nDataOffset = nPos + 8;
            if (chunk.nId == nId &&
                (nForm == 0 || (nRead == 12 && chunk.nSize >= 4 && Le32(abHeader + 8) == nForm))) {
                *pChunk = chunk;
                return true;
            }
            nPos = chunk.nDataOffset + chunk.nSize + (chunk.nSize & 1u);
        }
        return false;
    }

private:
    FILE* m_pFile;
    uint64_t m_nFileSize = 0;
};

// The format block of "fmt ": the fixed part and the extra bytes behind cbSize.
struct WaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    std::vector<uint8_t> extra;
};

// The SDL sample format of a WAV format, 0 when SDL cannot take it. 24-bit samples are
// widened to 32 bits before conversion (SDL has no packed 24-bit format).
SDL_AudioFormat SourceFormat(const WaveFormat& wf) {
    uint16_t wTag = wf.wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE) {
        if (wf.extra.size() < kExtensibleBytes)
            return 0;
        const uint8_t* pSub = wf.extra.data() + 6;
        if (std::memcmp(pSub + 2, kSubFormatTail, sizeof kSubFormatTail) != 0)
            return 0;
        wTag = Le16(pSub);
    }
    if (wTag == WAVE_FORMAT_PCM) {
        switch (wf.wBitsPerSample) {
            case 8:
                return AUDIO_U8;
            case 16:
                return AUDIO_S16LSB;
            case 24:
            case 32:
                return AUDIO_S32LSB;
            default:
                return 0;
        }
    }
    if (wTag == WAVE_FORMAT_IEEE_FLOAT && wf.wBitsPerSample == 32)
        return AUDIO_F32LSB;
    return 0;
}

}  // namespace

CSoundBank::CSoundBank(HWND hWnd) {
    m_hWnd = hWnd;
    if (!HostOpenAudio(kInitialVoices, &m_Format)) {
        ReportError(MessageId("Cannot open the sound device"));
    } else {
        m_lpDS = TRUE;
        m_nVoices = kInitialVoices;
        if (!HostStepSucceeds(HS_SOUND_COOPERATIVE))
            ReportError(MessageId("Cannot set the sound device's mode"));
    }
    InitMusic();
}

CSoundBank::~CSoundBank() {
    if (m_lpDS)
        Destroy();
    ReleaseMusic();
    // Slots asked for while there was no device.
    delete[] m_lppBuffers;
    m_lppBuffers = nullptr;
}

void CSoundBank::SetSlotCount(int nCount) {
    delete[] m_lppBuffers;
    m_lppBuffers = nullptr;
    m_nCount = 0;
    if (nCount <= 0)
        return;
    // One voice per slot: a bank with more slots than voices reopens the device with enough.
    if (m_lpDS && nCount > m_nVoices) {
        HostCloseAudio();
        if (!HostOpenAudio(nCount, &m_Format)) {
            m_lpDS = FALSE;
            m_nVoices = 0;
            ReportError(MessageId("Cannot open the sound device"));
            return;
        }
        m_nVoices = nCount;
    }
    m_lppBuffers = new (std::nothrow) uint8_t[nCount]();
    if (m_lppBuffers != nullptr)
        m_nCount = nCount;
}

void CSoundBank::LoadWav(const char* szFile, int nSlot) {
    if (!m_lpDS)
        return;
    // The slot array has m_nCount entries; a load into any other slot is ignored.
    if (!IsValidSlot(nSlot))
        return;

    FilePtr pFile(szFile != nullptr ? std::fopen(szFile, "rb") : nullptr);
    if (!pFile) {
        ReportError(MessageId("Cannot open the WAV file"));
        return;
    }
    CRiffFile file(pFile.get());

    Chunk riff;
    if (!file.Find(0, file.Size(), FourCC("RIFF"), FourCC("WAVE"), &riff)) {
        ReportError(MessageId("Not a RIFF WAVE file"));
        return;
    }
    const uint64_t nFirstSub = riff.nDataOffset + 4;
    const uint64_t nRiffEnd = riff.nDataOffset + riff.nSize;

    Chunk fmt;
    if (!file.Find(nFirstSub, nRiffEnd, FourCC("fmt "), 0, &fmt)) {
        ReportError(MessageId("The file has no fmt chunk"));
        return;
    }
    // The format is read from the chunk's own bytes only.
    const uint64_t nFmtBytes = file.Present(fmt);
    uint8_t abFixed[kFormatBytes];
    if (nFmtBytes < kFormatBytes ||
        file.ReadAt(fmt.nDataOffset, abFixed, kFormatBytes) < kFormatBytes) {
        ReportError(MessageId("Reading the file failed"));
        return;
    }
    WaveFormat wf;
    wf.wFormatTag = Le16(abFixed);
    wf.nChannels = Le16(abFixed + 2);
    wf.nSamplesPerSec = Le32(abFixed + 4);
    wf.nAvgBytesPerSec = Le32(abFixed + 8);
    wf.nBlockAlign = Le16(abFixed + 12);
    wf.wBitsPerSample = Le16(abFixed + 14);
    if (wf.wFormatTag != WAVE_FORMAT_PCM) {
        uint8_t abSize[2];
        if (nFmtBytes < kFormatBytes + 2 ||
            file.ReadAt(fmt.nDataOffset + kFormatBytes, abSize, 2) < 2) {
            ReportError(MessageId("Reading the file failed"));
            return;
        }
        const uint16_t cbSize = Le16(abSize);
        wf.extra.resize(cbSize);
        if (nFmtBytes < kFormatBytes + 2 + cbSize ||
            file.ReadAt(fmt.nDataOffset + kFormatBytes + 2, wf.extra.data(), cbSize) < cbSize) {
            ReportError(MessageId("Reading the file failed"));
            return;
        }
    }

    // The data chunk is looked for from the first sub-chunk again: it may lie before or
    // after "fmt ".
    Chunk data;
    if (!file.Find(nFirstSub, nRiffEnd, FourCC("data"), 0, &data)) {
        ReportError(MessageId("The file has no data chunk"));
        return;
    }

    // The buffer: a format the converter takes, in the device's range, and at least one
    // whole frame of the samples the file really holds.
    const SDL_AudioFormat srcFormat = SourceFormat(wf);
    const uint32_t nSampleBytes = wf.wBitsPerSample / 8u;
    const uint32_t nFrameBytes = nSampleBytes * wf.nChannels;
    const uint64_t nFrames = nFrameBytes != 0 ? file.Present(data) / nFrameBytes : 0;
    const int nDestFrameBytes = SDL_AUDIO_BITSIZE(m_Format.wFormat) / 8 * m_Format.nChannels;
    // 24-bit samples travel as 32-bit ones.
    const uint64_t nWorkFrameBytes = wf.wBitsPerSample == 24 ? 4u * wf.nChannels : nFrameBytes;
    SDL_AudioCVT cvt;
    bool bConvertible =
        srcFormat != 0 && wf.nChannels != 0 && wf.nChannels <= 255 &&
        wf.nBlockAlign == nFrameBytes && wf.nSamplesPerSec >= kMinFrequency &&
        wf.nSamplesPerSec <= kMaxFrequency && nFrames > 0 &&
        nFrames * nFrameBytes <= kMaxBufferBytes && nDestFrameBytes > 0 &&
        m_Format.nFrequency > 0 &&
        nFrames * m_Format.nFrequency / wf.nSamplesPerSec * nDestFrameBytes <= kMaxBufferBytes &&
        SDL_BuildAudioCVT(&cvt, srcFormat, static_cast<Uint8>(wf.nChannels),
                          static_cast<int>(wf.nSamplesPerSec), m_Format.wFormat,
                          static_cast<Uint8>(m_Format.nChannels), m_Format.nFrequency) >= 0;
    // The converter works in place, in a buffer a fixed multiple of its input.
    const uint64_t nWorkBytes = nFrames * nWorkFrameBytes;
    bConvertible = bConvertible && cvt.len_mult > 0 &&
                   nWorkBytes * static_cast<uint64_t>(cvt.len_mult) <= kMaxWorkBytes;
    std::vector<uint8_t> samples;
    if (bConvertible) {
        samples.resize(static_cast<size_t>(nWorkBytes * cvt.len_mult));
    }
    if (!bConvertible || samples.empty()) {
        ReportError(MessageId("Cannot create the sound buffer"));
        return;
    }

    const size_t nBytes = static_cast<size_t>(nFrames * nFrameBytes);
    if (file.ReadAt(data.nDataOffset, samples.data(), nBytes) < nBytes) {
        ReportError(MessageId("Cannot load the sound"));
        return;
    }
    if (wf.wBitsPerSample == 24) {
        // Widened from the last sample backwards, so that no sample is overwritten unread.
        for (size_t i = nBytes / 3; i-- > 0;) {
            const uint8_t b0 = samples[i * 3];
            const uint8_t b1 = samples[i * 3 + 1];
            const uint8_t b2 = samples[i * 3 + 2];
            samples[i * 4] = 0;
            samples[i * 4 + 1] = b0;
            samples[i * 4 + 2] = b1;
            samples[i * 4 + 3] = b2;
        }
    }
    cvt.buf = samples.data();
    cvt.len = static_cast<int>(nWorkBytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        ReportError(MessageId("Cannot load the sound"));
        return;
    }
    const int nConverted = cvt.needed ? cvt.len_cvt : cvt.len;
    samples.resize(static_cast<size_t>(nConverted) / nDestFrameBytes * nDestFrameBytes);

    if (!HostSetVoice(nSlot, samples.data(), static_cast<uint32_t>(samples.size()))) {
        ReportError(MessageId("Cannot load the sound"));
        return;
    }
    m_lppBuffers[nSlot] = 1;
}

void CSoundBank::Play(int nSlot) {
    // Each slot is one voice: playing it again restarts it from its first sample.
    if (IsValidSlot(nSlot) && m_lppBuffers[nSlot])
        HostPlayVoice(nSlot);
}

void CSoundBank::Stop(int nSlot) {
    if (IsValidSlot(nSlot) && m_lppBuffers[nSlot])
        HostStopVoice(nSlot);
}

void CSoundBank::StopAll() {
    for (int i = 0; i < m_nCount; ++i)
        Stop(i);
}

int CSoundBank::IsPlaying(int nSlot) {
    if (!IsValidSlot(nSlot) || !m_lppBuffers[nSlot])
        return 0;
    return HostIsVoicePlaying(nSlot) ? 1 : 0;
}

bool CSoundBank::IsValidSlot(int nSlot) const {
    return m_lppBuffers != nullptr && nSlot >= 0 && nSlot < m_nCount;
}

void CSoundBank::ReportError(const char* szText) {
    // Any error of the effects side leaves the game without sound effects from here on.
    if (m_lpDS)
        Destroy();
    HostMessageBox(m_hWnd, PlayerText(szText), PlayerText(kSoundCaption));
}

void CSoundBank::Destroy() {
    StopAll();
    delete[] m_lppBuffers;
    m_lppBuffers = nullptr;
    m_nCount = 0;
    if (m_lpDS) {
        HostCloseAudio();
        m_lpDS = FALSE;
    }
    m_nVoices = 0;
}
