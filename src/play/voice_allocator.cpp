// play/voice_allocator.cpp: the order in which voices are taken.
#include "play/voice_allocator.h"

#include <tuple>

int ChooseVoice(std::span<const TVoiceCandidate, 9> voices) {
  using TState = TFmDriver::TOwnerState;
  // The lowest key wins: free before released before sounding, another player's after
  // the song's own of each kind; within the free, the one holding the timbre, then the
  // lowest number; within the released, the one holding the timbre, then the longest
  // released; within the sounding, the lowest priority, then the oldest.
  auto key = [](const TVoiceCandidate& c, int v) {
    const int foreign = c.Foreign ? 1 : 0;
    switch (c.State) {
      case TState::Free: return std::tuple(0, c.HoldsTimbre ? 0 : 1, std::int64_t(v));
      case TState::Released: return std::tuple(1 + foreign, c.HoldsTimbre ? 0 : 1, std::int64_t(c.Serial));
      case TState::Sounding: break;
    }
    return std::tuple(3 + foreign, foreign ? 0 : int(c.Priority), std::int64_t(c.Serial));
  };
  int best = 0;
  for (int v = 1; v < 9; ++v)
    if (key(voices[std::size_t(v)], v) < key(voices[std::size_t(best)], best)) best = v;
  return best;
}
