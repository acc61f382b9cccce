#pragma once

// The callback that ignores whatever it is given and returns 0. It stands
// in the host's callback slot, as both codecs' close and as the CUE input's
// seek; each use takes the instance of the signature it needs, so every
// call goes through a pointer of the right type.
template <class... Args>
int NoOpCallback(Args...) {
  return 0;
}
