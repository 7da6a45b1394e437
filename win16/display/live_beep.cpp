// The live window's beep: MessageBeep as a short, quiet tone made at run time, through SDL audio.
#include "win16/display/live_state.h"
#include "win16/user/input.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <vector>

namespace win16 {

namespace {

constexpr int SAMPLE_RATE = 22050; // [samples per second]
constexpr double PITCH = 880.0;    // [Hz]
constexpr double LENGTH = 0.12;    // [s]
constexpr double LOUDNESS = 0.12;  // of full scale: a system sound, not an alarm

// One beep as signed 16-bit mono samples: a sine that dies away, its first and last
// milliseconds faded so that neither edge clicks.
std::vector<int16_t> makeTone() {
    const int count = int(SAMPLE_RATE * LENGTH);
    const int fade = SAMPLE_RATE / 1000 * 4;
    std::vector<int16_t> samples(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        double t = double(i) / SAMPLE_RATE;
        double envelope = std::exp(-t * 18.0);
        if (i < fade) {
            envelope *= double(i) / fade;
        } else if (count - 1 - i < fade) {
            envelope *= double(count - 1 - i) / fade;
        }
        double value = LOUDNESS * envelope * std::sin(2.0 * std::numbers::pi * PITCH * t);
        samples[size_t(i)] = int16_t(std::lround(value * 32767.0));
    }
    return samples;
}

const std::vector<int16_t>& tone() {
    static const std::vector<int16_t> samples = makeTone();
    return samples;
}

// The audio device, opened at the first beep so that a session without beeps never touches
// the sound system. Without one (none there, SDL_AUDIODRIVER=dummy, or a driver that cannot
// start) the beeps are still counted, only silent. 0 when there is none.
SDL_AudioDeviceID openDevice() {
    LiveState& s = liveState();
    if (s.audioTried) {
        return s.audio;
    }
    s.audioTried = true;
    // The sound servers first; the bare sound card only where the system has one, since its
    // library reports a missing card on stderr. SDL_AUDIODRIVER still overrides this.
    std::error_code error;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, std::filesystem::exists("/dev/snd", error)
                                          ? "pipewire,pulseaudio,alsa"
                                          : "pipewire,pulseaudio");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = SAMPLE_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = nullptr; // fed with SDL_QueueAudio
    s.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (s.audio == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_PauseAudioDevice(s.audio, 0);
    return s.audio;
}

// A beep while one still sounds starts it afresh instead of queueing behind it, so fast typing
// never leaves a trail of beeps after the keys.
void sound() {
    SDL_AudioDeviceID device = openDevice();
    if (device == 0) {
        return;
    }
    SDL_ClearQueuedAudio(device);
    const std::vector<int16_t>& samples = tone();
    SDL_QueueAudio(device, samples.data(), uint32_t(samples.size() * sizeof(int16_t)));
}

} // namespace

void startBeeping() {
    setBeepListener(sound);
}

void stopBeeping() {
    LiveState& s = liveState();
    setBeepListener(nullptr);
    s.audioTried = false;
    if (s.audio == 0) {
        return;
    }
    SDL_CloseAudioDevice(s.audio);
    s.audio = 0;
#if !defined(__SANITIZE_ADDRESS__)
    // As for the video: a sanitizer build keeps the audio driver's libraries loaded.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

} // namespace win16
