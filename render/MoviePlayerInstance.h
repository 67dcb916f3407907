#pragma once

namespace Render {

class MoviePlayer;

// The mix-in of the classes that drive playback: the player bar, the volume button and the level meter.
class MoviePlayerInstance {
protected:
    // Null while there is no player.
    static MoviePlayer* moviePlayer();
};

} // namespace Render
