#pragma once

#include "BenchComposite.h"
#include "objects/MovieLoad.h"
#include "timeline/Scene.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// The 1920 × 1080 movies the media and preview benchmarks make with the ffmpeg program, and the scene
// that plays one.
namespace Bench {

struct MovieCodec {
    const char* name;
    const char* options; // of ffmpeg's encoder
};

inline constexpr MovieCodec movieCodecs[] = {
    {"H.264", "-c:v libx264 -pix_fmt yuv420p"},
    {"Motion JPEG", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
};

// Makes `frames` frames of the moving test pattern at `rate` per second into the AVI file, `width` ×
// `height`, with a sine tone of `tone` Hz as 48 kHz PCM when `tone` is not 0; false when the encoder does
// not work.
inline bool makeMovie(const std::string& path, const MovieCodec& codec, int32_t frames, int32_t rate,
                      int32_t width = 1920, int32_t height = 1080, int tone = 0) {
    const std::string sound = tone ? " -f lavfi -i sine=frequency=" + std::to_string(tone) +
                                         ":sample_rate=48000 -c:a pcm_s16le -shortest"
                                   : "";
    const std::string command =
        "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" +
        std::to_string(height) + ":r=" + std::to_string(rate) + sound + " -frames:v " +
        std::to_string(frames) + " " + codec.options + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

// A 1920 × 1080 scene of the movie at the rate it was made at.
inline void buildMovieScene(Edit::Scene& scene, const std::u16string& path, int32_t frames, int32_t rate) {
    scene.clearLayers();
    scene.width = 1920;
    scene.height = 1080;
    scene.videoRate = rate;
    scene.videoScale = 1;
    scene.lastFrame = frames - 1;
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = path;
    placeObject(scene, 0, frames - 1, {movie, videoOutput()});
    scene.updateLayerObjects();
}

} // namespace Bench
