/*
 * Rebuilds the particles of a frame from nothing but the current time and adds one transformed
 * copy of the base geometry per living particle to the context's vertex list. outputVideo finds
 * the newest emission and walks back to older ones; for each, emit reads the items at the emission
 * moment, moves the particle by its age and composes one matrix. A second list, kept in
 * Visibility, collects the particles that touch the view. That list is lent to the context while
 * the object is drawn, and the full list is put back afterwards.
 */
#include "objects/ParticleOutput.h"

#include "core/HashRandom.h"
#include "core/Log.h"
#include "effect/EffectService.h"
#include "effect/Movements.h"
#include "effect/RenderMath.h"
#include "media/RenderBuffer.h"
#include "media/VertexList.h"
#include "render/ControlSources.h"
#include "render/ObjectPasses.h"
#include "render/RenderObject.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Effect {

namespace {

using Media::Matrix4;

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr float kRadiansPerDegreeF = 0.017453292f;

struct Vec3 {
    float x = 0, y = 0, z = 0;

    // An exact comparison is enough here, because normalize returns exact zeros for a vector
    // without length, and emit uses that result to mean "no direction".
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
};

Vec3 normalize(Vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A resting emitter gives a zero difference between two positions; without this test the
    // division would spread NaN through the particle's whole matrix.
    if (length == 0)
        return {};
    return {v.x / length, v.y / length, v.z / length};
}

// With row vectors the left matrix acts first, so `a * b` applies a and then b, and the
// translation sits in row 3.
Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    return out;
}

// About a unit axis, for row vectors.
Matrix4 rotation(Vec3 a, float radians) {
    // With the axis (0, 0, 1) and 90 degrees, c = 0, s = 1 and t = 1, so the first row is (0, 1,
    // 0): +x turns onto +y. An axis that is not of unit length would distort the shape as well as
    // turn it.
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1 - c;
    return {{{t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0},
             {t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x, 0},
             {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c, 0},
             {0, 0, 0, 1}}};
}

// The uniform scale by k followed by the rotation, as one matrix: the rotation's rows times k.
Matrix4 scaledRotation(float k, Vec3 axis, float radians) {
    // Row 3 and column 3 keep their values, so w stays 1 and later translations are not scaled.
    Matrix4 m = rotation(axis, radians);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = k * m[r][c];
    return m;
}

// Follows an affine matrix (last column 0, 0, 0, 1) by a translation.
void translate(Matrix4& m, float x, float y, float z) {
    m[3][0] += x;
    m[3][1] += y;
    m[3][2] += z;
}

// A number item read at emission moments. An item without movement keeps one value over the whole
// object, so a frame reads it once instead of once per particle.
class ItemReader {
public:
    // Keeps a reference to the item, so the effect has to outlive the reader. For a moving item
    // value_ is a plain 0 that at() does not return.
    ItemReader(const EffectItemNumber& item, const Render::RenderObject& render)
        : item_(item), fixed_(dynamic_cast<const NoMove*>(item.movement) != nullptr),
          value_(fixed_ ? item.getValueAtTime(render, render.time) : 0) {}

    double at(const Render::RenderObject& render, double frame) const {
        return fixed_ ? value_ : item_.getValueAtTime(render, frame);
    }

private:
    const EffectItemNumber& item_;
    // Has to stay declared before value_: members are initialised in declaration order, and value_
    // is worked out from this flag.
    const bool fixed_;
    const double value_;
};

using FlatList = Media::VertexListTemplate<Media::XYZ_UV>;

// The list's own appendTransformed for textured vertices without normals, with the same arithmetic.
void appendFlat(FlatList& to, const FlatList& from, const Matrix4& m, float alphaFactor) {
    // `from` and `to` must be different lists, since push_back may reallocate the vertices being
    // walked. Reading clears flatBase when they are the same, which keeps emit off this path.
    for (const Media::XYZ_UV& v : from.vertices) {
        std::array<float, 4> r{};
        for (int c = 0; c < 4; ++c)
            r[c] = v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + m[3][c];
        to.vertices.push_back(
            {r[0] / r[3], r[1] / r[3], r[2] / r[3], v.u, v.v, v.alpha * alphaFactor, v.reserved});
    }
}

// The figure's own quad centred on the origin, in a list that the particles copy.
std::shared_ptr<Media::VertexList> centredQuad(const Media::RenderBuffer& image) {
    // A 100 by 50 image gives corners from (-50, -25) to (50, 25), so scaling and turning happen
    // about the picture's middle. The edge at -y has v = 0.
    const float w = static_cast<float>(image.width) / 2;
    const float h = static_cast<float>(image.height) / 2;
    auto quad = std::make_shared<Media::VertexListQuadPosUv>();
    quad->vertices = {
        {-w, -h, 0, 0, 0, 1, 0}, {w, -h, 0, 1, 0, 1, 0}, {w, h, 0, 1, 1, 1, 0}, {-w, h, 0, 0, 1, 1, 0}};
    return quad;
}

// The bounds of the base geometry and the object's clip matrix, or nothing when particles out of view still
// matter: with lights they may cast shadows into it.
std::optional<ParticleOutput::Visibility>
visibilityOf(const OutputView& view, const Media::RenderBuffer& frame, const Media::VertexList& base) {
    const Render::FoundControls controls(view);
    if (controls.camera && !frame.lights.empty())
        return std::nullopt;
    // The bounds are taken from the packed floats, whose first three per vertex are read as the
    // position; this works for any vertex type. Geometry too small for one position gets no
    // visibility, and then the whole list is drawn.
    const Media::PackedVertices packed = base.pack();
    const size_t stride = packed.stride / sizeof(float);
    if (packed.data.size() < 3 || stride < 3)
        return std::nullopt;
    std::array<float, 3> low{packed.data[0], packed.data[1], packed.data[2]};
    std::array<float, 3> high = low;
    for (size_t i = 0; i + 3 <= packed.data.size(); i += stride) {
        for (size_t a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], packed.data[i + a]);
            high[a] = std::max(high[a], packed.data[i + a]);
        }
    }
    // The matrix takes object space through the world to clip space, in that order for row
    // vectors. It is built from the unmoved view, because the emitter position is already part of
    // each particle's own matrix.
    ParticleOutput::Visibility visibility;
    visibility.clip =
        (objectWorld(view, controls) *
         Render::getViewProjection(view, controls.view(), float(frame.width), float(frame.height)))
            .m;
    visibility.turnsToCamera = controls.camera && view.orientation != 0;
    visibility.shown = base.makeEmpty();
    // The bits of k choose low or high per axis: k = 5 takes the high x, the low y and the high z.
    for (size_t k = 0; k < 8; ++k)
        visibility.corners[k] = {k & 1 ? high[0] : low[0], k & 2 ? high[1] : low[1],
                                 k & 4 ? high[2] : low[2]};
    return visibility;
}

// Whether the box through `m` and then the clip matrix lies wholly beyond one side of the clip volume. The
// sides are homogeneous planes, so the test holds for the box's whole hull, behind the eye too.
bool outOfView(const ParticleOutput::Visibility& visibility, const Matrix4& m) {
    // A little room so that rounding never drops a particle that touches the edge.
    constexpr float kSlack = 1e-3f;
    // The particle's matrix acts first, then the one shared by all particles.
    const Matrix4 t = m * visibility.clip;
    // Each flag stays true as long as all corners so far lie beyond that one side. Near and far
    // are not tested, so a box outside those alone is kept.
    bool left = true, right = true, below = true, above = true;
    // A flat box repeats its four corners.
    const size_t count = visibility.corners[0][2] == visibility.corners[4][2] ? 4 : 8;
    for (size_t k = 0; k < count; ++k) {
        const std::array<float, 3>& c = visibility.corners[k];
        std::array<float, 4> p{};
        for (int j = 0; j < 4; ++j)
            p[j] = c[0] * t[0][j] + c[1] * t[1][j] + c[2] * t[2][j] + t[3][j];
        // For w = 10 the limit is 10 + 0.01 + 0.001 = 10.011. The constant part leaves some room
        // even where w is close to 0.
        const float room = p[3] + kSlack * std::abs(p[3]) + kSlack;
        left = left && p[0] < -room;
        right = right && p[0] > room;
        below = below && p[1] < -room;
        above = above && p[1] > room;
    }
    // One side has to exclude the whole box. A box that lies outside past a corner of the view,
    // partly beyond two sides, is kept and merely costs some drawing.
    return left || right || below || above;
}

} // namespace

// Holds references to the effect's items and raw pointers to the base, the context's list and the
// shown list. The context's list must therefore be set before this is built and must not be
// replaced while emit still uses it.
struct ParticleOutput::Reading {
    Reading(const ParticleOutput& effect, const Render::RenderObject& render, const Media::VertexList& base,
            const Visibility* visibility)
        : x(effect.x, render), y(effect.y, render), z(effect.z, render), lifetime(effect.lifetime, render),
          zoom(effect.zoom, render), zoomSpeed(effect.zoomSpeed, render),
          transparency(effect.transparency, render), transparencySpeed(effect.transparencySpeed, render),
          speed(effect.speed, render), acceleration(effect.acceleration, render),
          gravity(effect.gravity, render), direction(effect.direction, render), spread(effect.spread, render),
          angle(effect.angle, render), angleSpeed(effect.angleSpeed, render),
          flatBase(dynamic_cast<const FlatList*>(&base)),
          flatAll(dynamic_cast<FlatList*>(render.vertexList.get())),
          flatShown(visibility ? dynamic_cast<FlatList*>(visibility->shown.get()) : nullptr) {
        // Either every list takes the plain vertices or none goes the short way; a list appended to
        // itself goes the list's own way too.
        if (!flatBase || !flatAll || (visibility && !flatShown) || flatAll == flatBase ||
            flatShown == flatBase)
            flatBase = nullptr;
    }

    Vec3 positionAt(const Render::RenderObject& render, double frame) const {
        return {static_cast<float>(x.at(render, frame)), static_cast<float>(y.at(render, frame)),
                static_cast<float>(z.at(render, frame))};
    }

    ItemReader x, y, z, lifetime, zoom, zoomSpeed, transparency, transparencySpeed, speed, acceleration,
        gravity, direction, spread, angle, angleSpeed;
    // Set when the base and the lists hold textured vertices without normals: each particle is then
    // transformed once, and copied into the shown list.
    const FlatList* flatBase;
    FlatList* flatAll;
    FlatList* flatShown;
};

// The seed depends on layer, start and index alone, so a particle draws the same random numbers in
// each frame it lives through. Layer 2 and start 30 give the key 131072 ^ 30 = 131102. The shift
// is done unsigned so that high layer bits drop out without signed overflow.
uint64_t ParticleOutput::seed(int32_t layer, int32_t start, int32_t index) {
    const auto key = static_cast<int32_t>(static_cast<uint32_t>(layer) << 16) ^ start;
    return System::HashRandom::hash(key, index);
}

void ParticleOutput::outputVideo(Render::RenderObject& render, Media::RenderBuffer& frame,
                                 Media::RenderBuffer* image) {
    // Set before the early return, so it holds even when no particle comes out.
    render.drawn = true;
    const double frequency = rate.getValue(render);
    // A frequency of 0 ends here, before the division below. Past this point either a vertex list
    // or an image exists, which the choice of the base relies on.
    if (frequency <= 0 || !render.scene || (!image && !render.vertexList))
        return;
    const double period = 1 / frequency;
    const std::shared_ptr<Media::VertexList> base =
        render.vertexList ? render.vertexList : centredQuad(*image);
    // The base keeps the original geometry alive while the context gets a fresh list to fill.
    // Reading takes its pointer from this new list, so the replacement has to come first.
    render.vertexList = base->makeEmpty();

    const double framesPerSecond = double(render.scene->videoRate) / double(render.scene->videoScale);
    const int32_t start = render.objectFrames.start;
    const double elapsed = (render.time - start) / framesPerSecond;
    double whole = 0;
    // At 30 frames per second, rate 20 and 10 frames after the start, elapsed is 0.333 s and the
    // product 6.667: the newest emission is number 6, and 0.667 of a period has passed since it.
    const double fraction = std::modf(elapsed * frequency, &whole);
    const auto newest = static_cast<int64_t>(whole);
    // Room for every particle at once: growing by doubling would copy the list several times a frame.
    const auto emissions = static_cast<size_t>(std::clamp<int64_t>(newest + 1, 0, kMaxEmissions));
    const OutputView view = unmovedView(render);
    std::optional<Visibility> visibility = visibilityOf(view, frame, *base);
    render.vertexList->reserve(std::min(emissions * base->size(), kMaxVertices));
    // Stays empty when no emission has happened yet; the loop below then runs zero times, so it is
    // not dereferenced.
    std::optional<Reading> reading;
    if (newest >= 0)
        reading.emplace(*this, render, *base, visibility ? &*visibility : nullptr);
    // Goes from the newest emission to older ones, so both limits drop the oldest particles first.
    for (int64_t k = 0; k < kMaxEmissions && newest - k >= 0; ++k) {
        // Checked before a copy is added, so the list cannot pass the limit. With a base of 600000
        // vertices a single particle fits.
        if (render.vertexList->size() + base->size() > kMaxVertices) {
            System::Log::warn(
                "Effect::ParticleOutput::outputVideo",
                "too many particle vertices; the older particles are left out. layer=%d frame=%d",
                render.layer, render.frame);
            break;
        }
        const auto index = static_cast<int32_t>(newest - k);
        // Continuing the example with rate 20, emission 6 left 6 × 0.05 × 30 = 9 frames after the
        // start and is 0.667 × 0.05 = 0.033 s old, which is the one frame since then. Emission 5
        // is one period of 0.05 s older.
        const double emitted = index * period * framesPerSecond + start;
        emit(*reading, render, base, index, emitted, double(k) * period + fraction * period,
             visibility ? &*visibility : nullptr);
    }
    if (render.vertexList->empty())
        return;
    // The particles' own matrices carry the emitter position.
    if (!visibility) {
        drawObject(render, view, frame, image);
        return;
    }
    if (visibility->shown->empty()) {
        // The anchors follow a picture turned towards the camera even when none of it is in view.
        if (visibility->turnsToCamera && view.alpha > 0)
            render.drawnIn3D = true;
        return;
    }
    // Only the particles in view are drawn; the context keeps the whole list.
    std::shared_ptr<Media::VertexList> all = std::move(render.vertexList);
    // drawObject gets its geometry through the context, so the shown list takes the place of the
    // full one during the call.
    render.vertexList = visibility->shown;
    drawObject(render, view, frame, image);
    render.vertexList = std::move(all);
}

void ParticleOutput::emitParticles(Render::RenderObject& render,
                                   const std::shared_ptr<Media::VertexList>& base, int32_t index,
                                   double emitted, double age, Visibility* visibility) const {
    // Builds a Reading for this one emission. outputVideo shares one Reading over its loop
    // instead, which saves reading the unmoving items again for each particle.
    emit(Reading(*this, render, *base, visibility), render, base, index, emitted, age, visibility);
}

void ParticleOutput::emit(const Reading& reading, Render::RenderObject& render,
                          const std::shared_ptr<Media::VertexList>& base, int32_t index, double emitted,
                          double age, Visibility* visibility) const {
    namespace Random = System::HashRandom;
    // The items are read at the emission moment, so a particle keeps the settings it left with
    // even if an item moves on. A lifetime of 0 means no limit.
    const double life = reading.lifetime.at(render, emitted);
    if (life > 0 && age > life)
        return;
    const int32_t start = render.objectFrames.start;
    const uint64_t u = seed(render.layer, start, index);
    // A zoom of 100 with a zoom speed of -50 reaches 0 at age 2, and from then on the particle is
    // skipped rather than drawn mirrored.
    const double size = reading.zoom.at(render, emitted) + reading.zoomSpeed.at(render, emitted) * age;
    if (size <= 0)
        return;
    const double clearness =
        reading.transparency.at(render, emitted) + reading.transparencySpeed.at(render, emitted) * age;
    if (clearness >= 100)
        return;
    // A negative transparency speed can take the clearness below 0, which would give an opacity
    // above 1 without the clamp.
    const double opacity = std::clamp(1 - 0.01 * clearness, 0.0, 1.0);
    // Speed 400 and acceleration 100 give 400 × 2 + 100 × 0.5 × 4 = 1000 at age 2.
    const double distance =
        reading.speed.at(render, emitted) * age + reading.acceleration.at(render, emitted) * 0.5 * age * age;
    const double fall = reading.gravity.at(render, emitted) * 0.5 * age * age;
    // Each random number is derived from the one before it, so adding, removing or reordering a
    // draw changes the look of all draws after it.
    const uint64_t r1 = Random::next(u);
    // With direction 0 and spread 30, a draw of 0.25 gives 30 × (0.25 - 0.5) = -7.5 degrees: the
    // spread is the full width of the fan, centred on the direction.
    const double theta = (reading.direction.at(render, emitted) +
                          reading.spread.at(render, emitted) * (double(Random::unit(r1)) - 0.5)) *
                         kRadiansPerDegree;
    const double turnSpeed = reading.angleSpeed.at(render, emitted);
    // The speed counts whole turns per second: 0.5 at age 2 is one turn of 360 degrees.
    const double degrees = reading.angle.at(render, emitted) + turnSpeed * 360 * age;

    double source = emitted;
    uint64_t sequence = r1;
    // Takes the emitter's position from a random moment of the object; the other items stay read
    // at the emission moment. An object from 100 to 200 and a draw of 0.25 use the position at
    // frame 125.
    if (randomSource.value) {
        sequence = Random::next(r1);
        const auto length = static_cast<float>(render.objectFrames.end - start);
        source = static_cast<float>(start) + length * Random::unit(sequence);
    }
    const Vec3 p = reading.positionAt(render, source);
    Vec3 motion;
    Vec3 side;
    if (directionFollowsMove.value || angleFollowsMove.value) {
        // The difference points from the later position to the earlier one, so motion is opposite
        // to the emitter's movement: moving towards +x gives (-1, 0, 0). The side vector is
        // horizontal and at right angles to it, and is zero when the emitter rests or moves
        // straight along y.
        const Vec3 later = reading.positionAt(render, source + 1);
        motion = normalize({p.x - later.x, p.y - later.y, p.z - later.z});
        side = normalize({-motion.z, 0, motion.x});
    }

    // The scale, the turn and the moves composed into one matrix as they are made.
    const auto scale = static_cast<float>(0.01 * size);
    Matrix4 m;
    if (randomRotation3d.value) {
        const uint64_t r3 = Random::next(sequence);
        const uint64_t r4 = Random::next(r3);
        const uint64_t r5 = Random::next(r4);
        const uint64_t r6 = Random::next(r5);
        // An even z together with an even angle around it spreads the axes evenly over the sphere;
        // w is the circle's radius at that height.
        const float z = 2 * Random::unit(r5) - 1;
        const float w = std::sqrt(1 - z * z);
        const float psi = (2 * Random::unit(r6) - 1) * 3.1415927f;
        const Vec3 axis = normalize({std::cos(psi) * w, std::sin(psi) * w, z});
        // One draw scales the turning speed and another sets the starting angle, so the particles
        // tumble out of step. The angle item has no part in this case.
        const auto turn = static_cast<float>(double(Random::unit(r4)) * turnSpeed * 360 * age +
                                             double(Random::unit(r3)) * 360);
        m = scaledRotation(scale, axis, turn * kRadiansPerDegreeF);
    } else {
        m = scaledRotation(scale, {0, 0, 1}, static_cast<float>(degrees) * kRadiansPerDegreeF);
    }
    // Turns the picture's +y axis onto motion, so its -y edge leads the emitter's movement.
    // Rounding may leave motion.y just above 1, where acos would give NaN, hence the clamp. A zero
    // side is no axis, and rotation would then shrink the picture instead of turning it.
    if (angleFollowsMove.value && !side.isZero())
        m = m * rotation(side, -std::acos(std::clamp(motion.y, -1.0f, 1.0f)));
    if (directionFollowsMove.value) {
        const auto s = static_cast<float>(distance);
        // The order matters: the particle is first pushed away along motion, then swung about the
        // origin by theta, and last moved to the emitter, so the emitter is the pivot. The fall is
        // added after the turn and stays along y. The sign of theta follows side.z, so it turns
        // the same way round whichever way the emitter moves.
        translate(m, s * motion.x, s * motion.y, s * motion.z);
        if (!side.isZero())
            m = m * rotation(side, static_cast<float>(side.z < 0 ? -theta : theta));
        translate(m, p.x, static_cast<float>(p.y + fall), p.z);
    } else {
        // Direction 0 leaves towards +y and 90 degrees towards -x; the picture itself is not
        // turned by theta.
        translate(m, static_cast<float>(p.x - std::sin(theta) * distance),
                  static_cast<float>(p.y + std::cos(theta) * distance + fall), p.z);
    }

    const bool shown = visibility && !outOfView(*visibility, m);
    const auto alpha = static_cast<float>(opacity);
    if (reading.flatBase) {
        std::vector<Media::XYZ_UV>& all = reading.flatAll->vertices;
        appendFlat(*reading.flatAll, *reading.flatBase, m, alpha);
        if (shown) {
            // The vertices just appended are the last `count` of the full list, so they are copied
            // instead of being transformed twice. The iterators are taken after the append, which
            // may have moved the storage.
            const size_t count = reading.flatBase->vertices.size();
            reading.flatShown->vertices.insert(reading.flatShown->vertices.end(), all.end() - count,
                                               all.end());
        }
        return;
    }
    render.vertexList->appendTransformed(base, m, alpha);
    if (shown)
        visibility->shown->appendTransformed(base, m, alpha);
}

OutputView ParticleOutput::unmovedView(const Render::RenderObject& render) const {
    OutputView view = render.view;
    // Choice 0 keeps the blend mode that the view already has; values above 23 are limited to 23.
    if (blend.value != 0)
        view.blend = std::clamp(blend.value, 0, 23);
    // The particles carry their own alpha in the vertices, where the view does not show it.
    // Lowering an alpha of 1 by a millionth marks the view as translucent with no visible change.
    if (static_cast<float>(transparency.getValue(render)) > 0)
        view.alpha *= 0.999999f;
    return view;
}

// Adds the emitter's current position. outputVideo leaves this out, since its particle matrices
// contain the position and would be moved twice.
OutputView ParticleOutput::getOutputView(Render::RenderObject& render) {
    OutputView view = unmovedView(render);
    view.x += static_cast<float>(x.getValue(render));
    view.y += static_cast<float>(y.getValue(render));
    view.z += static_cast<float>(z.getValue(render));
    return view;
}

const EffectDefine* ParticleOutput::getDefaultInputEffect() const {
    const EffectService* service = EffectService::instance();
    return service ? &service->findEffect(u"図形") : nullptr;
}

} // namespace Effect
