#pragma once

#include "core/Provider.h"

namespace Render {

// The cursor the program's windows show while no target asks for another: the arrow with the hourglass
// while the movie player plays, else the arrow. The mouse service of the UI provides it. UI thread only.
class PlaybackCursor {
public:
    virtual ~PlaybackCursor() = default;
    // Switches the default cursor when it is not already the one for the state, and shows it.
    virtual void showPlaying(bool playing) = 0;
};

// Nothing while no mouse service lives.
inline void showPlaybackCursor(bool playing) {
    if (PlaybackCursor* cursor = System::findService<PlaybackCursor>())
        cursor->showPlaying(playing);
}

} // namespace Render
