#pragma once
// How long an input's audio is, from its header alone, for progress lines.
#include <string>

namespace ape {

// Seconds of audio in a named file of any kind apetool reads (APE files
// too), or -1 when its header does not say or it is no regular file (a
// stream is read only once, by its job).
double AudioSecondsOf(const std::string& path);

}  // namespace ape
