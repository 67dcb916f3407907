#include "objects/WaveImageInput.h"

#include "objects/PlayRange.h"

namespace Effect {

WaveImageInput::WaveImageInput() {
    usePlayRange(position);
    notifyOnEdit({&speed, &file});
    for (EffectItemInteger* item :
         {&horizontalResolution, &verticalResolution, &horizontalSpace, &verticalSpace})
        item->zeroText = u"---";
}

} // namespace Effect
