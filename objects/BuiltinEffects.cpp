/*
 * Fills the effect registry with the built-in effects and, for the editor, with the script effects
 * after them. A single type list drives the registration, and its order becomes the order in which
 * the service receives the effects. The long include list is needed because each type named there
 * has to be complete when its template is instantiated.
 */
#include "objects/BuiltinEffects.h"

#include "effect/EffectService.h"
#include "filters/AudioFilters.h"
#include "filters/BlurFilters.h"
#include "filters/ClipFilters.h"
#include "filters/ColorFilters.h"
#include "filters/ColorKeys.h"
#include "filters/DecorationFilters.h"
#include "filters/DeformationFilters.h"
#include "filters/EdgeFilters.h"
#include "filters/LayoutFilters.h"
#include "filters/LightFilters.h"
#include "filters/MaskFilter.h"
#include "filters/PixelFilters.h"
#include "filters/StandardTransforms.h"
#include "filters/TransitionFilters.h"
#include "objects/AudioLoad.h"
#include "objects/CameraControl.h"
#include "objects/CameraEffects.h"
#include "objects/CameraScript.h"
#include "objects/FigureLoad.h"
#include "objects/FrameLoad.h"
#include "objects/GroupControl.h"
#include "objects/ImageLoad.h"
#include "objects/ModelLoad.h"
#include "objects/MovieLoad.h"
#include "objects/OutputEffects.h"
#include "objects/PartEffect.h"
#include "objects/ParticleOutput.h"
#include "objects/SceneChange.h"
#include "objects/SceneChangeScript.h"
#include "objects/SceneLoad.h"
#include "objects/ScriptInput.h"
#include "objects/TextInput.h"
#include "objects/TimeControl.h"
#include "objects/WaveImageInput.h"
#include "render/ScriptEdit.h"
#include "render/ScriptEffect.h"

namespace Effect {

namespace {

// The comma fold makes one registerEffect call per type and runs them strictly from left to right,
// so registerAll<MovieLoad, ImageLoad> registers MovieLoad first. An empty list compiles and does
// nothing.
template <typename... T> void registerAll(EffectService& service) {
    (service.registerEffect<T>(), ...);
}

} // namespace

// Adding an effect takes its header above and its name at the wanted place in the list. Nothing
// here filters duplicates: a type named twice is registered twice.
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

// The built-in effects go first, so they are in the registry before a script effect is added.
// setScriptClasses then has to precede registerScriptEffects, which takes no arguments and so has
// only the service's own state to work from.
void registerEffectsWithScripts(EffectService& service) {
    registerBuiltinEffects(service);
    service.setScriptClasses({ScriptClass::of<ScriptInput>(), ScriptClass::of<ScriptFilter>(),
                              ScriptClass::of<CameraScript>(), ScriptClass::of<SceneChangeScript>()});
    service.registerScriptEffects();
}

} // namespace Effect
