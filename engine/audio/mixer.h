#pragma once
// The mixer as the audio module's parts share it (not for use outside
// engine/audio): whether the device is open, and which source last started
// on each channel; and a clip's mixer chunk, made on its first play.
#include <string>

struct Mix_Chunk;

namespace md {

class AudioClip;
class AudioSource;

struct Mixer {
  static constexpr int kChannels = 64;
  bool open = false;
  std::string driver;
  int nextChannel = 0;
  // Which source last started on each channel.
  AudioSource* owner[kChannels] = {};
};

Mixer& TheMixer();

// The clip's chunk, loaded from its file or made from its samples when first
// asked for; nullptr (with an error logged) when the mixer refuses it.
Mix_Chunk* ChunkOf(AudioClip& c);

}  // namespace md
