#pragma once

#include <QString>

namespace sys {

// Plays a sound file (WAV) and returns when it has ended, as the end of a
// run wants it; with no audio device it stays silent. maxWaitMs bounds the
// wait for a long or stuck sound. True when the file exists.
bool PlaySound(const QString &path, int maxWaitMs = 30000);

} // namespace sys
