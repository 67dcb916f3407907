#include "objects/BuiltinEffects.h"

#include "effect/EffectService.h"
#include "effect/ScriptEdit.h"
#include "filters/BlurAndLightFilters.h"
#include "filters/ColorFilters.h"
#include "filters/PixelFilters.h"
#include "filters/ShapeFilters.h"
#include "filters/StandardFilters.h"
#include "objects/CameraEffects.h"
#include "objects/ControlObjects.h"
#include "objects/DrawnInputs.h"
#include "objects/MediaInputs.h"
#include "objects/OutputEffects.h"

namespace Effect {

namespace {

template <typename... T> void registerAll(EffectService& service) {
    (service.registerEffect<T>(), ...);
}

} // namespace

void registerBuiltinEffects(EffectService& service) {
    // The order is the default menu order.
    registerAll<MovieLoad, ImageLoad, AudioLoad, ModelLoad, TextInput, FigureLoad, SceneLoad, FrameLoad,
                AudioBufferLoad, BeforeObjectLoad, VideoOutput, AudioOutput, MovieOutput, SimpleOutput,
                ParticleOutput, PartEffect, GroupControl, GroupAudioControl, CameraControl, TimeControl,
                WaveImageInput, ColorFilter, GradationFilter, MonochromeFilter, ColorChangeFilter,
                ExpandedColorFilter, ClipFilter, LineClipFilter, AngleClipFilter, MaskFilter, BokashiFilter,
                BokehFilter, BlurFilter, BlurDirectionFilter, BorderBlurFilter, GlowFilter, BloomFilter,
                FlashFilter, DiffusionFilter, LightFilter, ColorShiftFilter, BorderFilter, FrameLineFilter,
                DropShadowFilter, BevelFilter, ChromaKeyFilter, LuminanceKeyFilter, ColorKeyFilter,
                EdgeFilter, RippleFilter, RasterFilter, PolarFilter, DisplacementFilter, ResizeFilter,
                ShapeFilter, NoiseReductionFilter, DeinterlaceFilter, NoiseFilter, MosaicFilter, TempDraw,
                ImageLoop, ObjectDivide, FadeFilter, WipeFilter, SceneChange, QuakeFilter, ScriptEdit,
                CameraLight, CameraLightAmbient, CameraLightBloom, MaterialSetting, CameraOption, BasicMove,
                BasicScale, BasicAlpha, BasicAngle, BasicExpand, BasicInvert, AudioFadeFilter,
                AudioMonoFilter, AudioVolume>(service);
}

} // namespace Effect
