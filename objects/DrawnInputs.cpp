/*
 * Builds the waveform object and ties its play range to position.
 */
#include "objects/DrawnInputs.h"

#include "objects/MediaInputs.h"

namespace Effect {

WaveImageInput::WaveImageInput() {
    usePlayRange(position);
}

} // namespace Effect
