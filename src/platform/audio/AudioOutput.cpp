#include "platform/audio/AudioOutput.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include "platform/core/Runtime.h"

namespace qv {

namespace {

// Without a sound card ALSA prints a dozen lines of its own before SDL
// gives up; the game says it once, on its log, instead.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
  void* lib = dlopen("libasound.so.2", RTLD_LAZY);  // the copy SDL loads too; kept loaded
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&quietAlsa);
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(AudioSystem& audio, std::string* error) {
  silenceAlsa();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;  // about 21 ms: short enough for hits, long enough not to starve
  want.callback = &AudioOutput::callback;
  std::unique_ptr<AudioOutput> out(new AudioOutput(audio, kSampleRate));
  want.userdata = out.get();
  // SDL converts to the device's own format and rate behind the callback.
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!out->device_) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(out->device_, 0);
  return out;
}

AudioOutput::~AudioOutput() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void AudioOutput::update(const Runtime& rt) {
  double now = rt.time.unscaledTime;
  float dt = lastUpdate_ < 0 ? 0.0f : static_cast<float>(now - lastUpdate_);
  lastUpdate_ = now;
  auto snap = std::make_shared<const MixSnapshot>(takeSnapshot(rt, audio_, bank_, dt));
  std::lock_guard<std::mutex> g(lock_);
  latest_ = std::move(snap);
}

void AudioOutput::callback(void* self, unsigned char* stream, int bytes) {
  auto* o = static_cast<AudioOutput*>(self);
  std::shared_ptr<const MixSnapshot> snap;
  {
    std::lock_guard<std::mutex> g(o->lock_);
    snap = o->latest_;
  }
  int frames = bytes / static_cast<int>(2 * sizeof(float));
  auto* out = reinterpret_cast<float*>(stream);
  if (!snap) {
    SDL_memset(stream, 0, static_cast<size_t>(bytes));
    return;
  }
  o->mixer_.mix(*snap, out, frames);
}

}  // namespace qv
