#include "objects/WaveImageInput.h"

#include "objects/PlayRange.h"

namespace Effect {

WaveImageInput::WaveImageInput() {
    usePlayRange(position);
    notifyOnEdit({&speed, &file});
}

} // namespace Effect
