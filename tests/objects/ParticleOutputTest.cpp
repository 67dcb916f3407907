#include "objects/ParticleOutput.h"

#include "ObjectSceneFixture.h"
#include "core/HashRandom.h"
#include "effect/MovementLookup.h"
#include "media/VertexList.h"
#include "objects/FigureLoad.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;
using MediaGpu::Pixel;

// A 30 fps scene of 64 × 48 rendered by the worker.
class ParticleOutputTest : public ObjectSceneFixture {
protected:
    void SetUp() override {
        startServices();
        scene().width = 64;
        scene().height = 48;
        startWorker("1000000");
    }
    void TearDown() override {
        stopWorker();
        stopServices();
    }

    // A context for the object of frames 0 to 100 on layer 0 at `frame`.
    Render::RenderObject contextAt(int32_t frame) {
        Render::RenderObject render;
        render.scene = &scene();
        render.frame = frame;
        render.time = frame;
        render.objectFrames = {0, 100, {}};
        return render;
    }

    // The vertices the context's list holds.
    static const std::vector<Media::XYZ_UV>& verticesOf(const Render::RenderObject& render) {
        return dynamic_cast<const Media::VertexListQuadPosUv&>(*render.vertexList).vertices;
    }

    // A unit square of four vertices as the base geometry.
    static std::shared_ptr<Media::VertexList> unitQuad() {
        auto quad = std::make_shared<Media::VertexListQuadPosUv>();
        quad->vertices = {
            {-1, -1, 0, 0, 0, 1, 0}, {1, -1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 0}, {-1, 1, 0, 0, 1, 1, 0}};
        return quad;
    }

    static double spreadFactor(int32_t layer, int32_t start, int32_t index) {
        return System::HashRandom::unit(System::HashRandom::next(ParticleOutput::seed(layer, start, index)));
    }
};

TEST_F(ParticleOutputTest, TheSpreadOfTheFirstParticlesFollowsTheSeededSequence) {
    struct Case {
        int32_t index;
        double spread;
    };
    for (const Case& c : {Case{0, 0.14401069283485413}, Case{1, 0.2917950749397278}}) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(spreadFactor(0, 0, c.index), c.spread);
    }
    // Another layer or start frame gives another pattern.
    EXPECT_NE(spreadFactor(1, 0, 0), spreadFactor(0, 0, 0));
    EXPECT_NE(spreadFactor(0, 1, 0), spreadFactor(0, 0, 0));
}

// The emissions up to the current time, newest first: each is `period` seconds older than the one before and,
// with no spread, has moved 400 px a second straight down.
TEST_F(ParticleOutputTest, EmissionsUpToTheCurrentTimeAreAppendedNewestFirst) {
    struct Case {
        const char* name;
        double rate;
        int32_t frame;
        size_t count;
    };
    const Case cases[] = {
        {"the start frame: one particle at the emitter", 20, 0, 1},
        {"出力頻度 20 at 1.5 s: emissions 30 down to 0", 20, 45, 31},
        {"出力頻度 500 at 30 s: only the newest 10000", 500, 900, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleOutput particles;
        particles.rate.storeValue(c.rate, 0);
        particles.spread.storeValue(0, 0);
        auto frame = MediaGpu::frame(64, 48);
        auto image = MediaGpu::frame(2, 2);
        Render::RenderObject render = contextAt(c.frame);
        render.view.frame = frame.get();
        particles.outputVideo(render, *frame, image.get());

        EXPECT_TRUE(render.drawn);
        const std::vector<Media::XYZ_UV>& vertices = verticesOf(render);
        ASSERT_EQ(vertices.size(), c.count * 4);
        for (size_t k = 0; k < c.count; k += c.count / 10 + 1) {
            SCOPED_TRACE(k);
            const double age = double(k) / c.rate;
            EXPECT_NEAR(vertices[4 * k].x, -1.0, 1e-3);
            EXPECT_NEAR(vertices[4 * k].y, -1.0 + 400 * age, 1e-2);
        }
    }
}

// With the random 3D rotation each particle turns about its own axis, and 回転角 plays no part.
TEST_F(ParticleOutputTest, TheRandom3dRotationIgnoresTheAngle) {
    auto particleAt = [this](double angle) {
        ParticleOutput particles;
        particles.randomRotation3d.value = true;
        particles.angle.storeValue(angle, 0);
        Render::RenderObject render = contextAt(0);
        render.vertexList = std::make_shared<Media::VertexListQuadPosUv>();
        particles.emitParticles(render, unitQuad(), 3, 0, 0.5);
        return verticesOf(render);
    };
    const std::vector<Media::XYZ_UV> turned = particleAt(0);
    const std::vector<Media::XYZ_UV> again = particleAt(90);
    ASSERT_EQ(turned.size(), 4u);
    ASSERT_EQ(again.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(turned[i].x, again[i].x);
        EXPECT_FLOAT_EQ(turned[i].y, again[i].y);
        EXPECT_FLOAT_EQ(turned[i].z, again[i].z);
    }
    // Out of the picture's plane: some corner left z = 0.
    EXPECT_GT(std::abs(turned[0].z) + std::abs(turned[1].z), 1e-3);
}

TEST_F(ParticleOutputTest, NoFrequencyDrawsNothingButCountsAsDrawn) {
    ParticleOutput particles;
    particles.rate.storeValue(0, 0);
    auto frame = MediaGpu::frame(64, 48);
    auto image = MediaGpu::frame(2, 2);
    Render::RenderObject render = contextAt(45);
    render.view.frame = frame.get();
    particles.outputVideo(render, *frame, image.get());
    EXPECT_TRUE(render.drawn);
    EXPECT_FALSE(render.vertexList);
}

// A base of 2^18 vertices: four particles fill the list to 2^20 vertices and the rest are left out, with one
// warning for the object.
TEST_F(ParticleOutputTest, TheParticleListStopsGrowingAtItsBound) {
    ParticleOutput particles;
    auto frame = MediaGpu::frame(64, 48);
    Render::RenderObject render = contextAt(45);
    render.view.frame = frame.get();
    auto base = std::make_shared<Media::VertexListQuadPosUv>();
    base->vertices.resize(size_t(1) << 18, Media::XYZ_UV{0, 0, 0, 0, 0, 1, 0});
    render.vertexList = base;
    log.clear();
    particles.outputVideo(render, *frame, nullptr);
    EXPECT_EQ(verticesOf(render).size(), ParticleOutput::kMaxVertices);
    EXPECT_EQ(log.of(System::Log::Type::Warn).size(), 1u);
}

// One emission at a given age: whether it is alive and the opacity its vertices carry.
TEST_F(ParticleOutputTest, AParticleLivesByItsAgeSizeAndTransparency) {
    struct Case {
        const char* name;
        std::function<void(ParticleOutput&)> setup;
        double age;
        bool alive;
        float alpha;
    };
    const Case cases[] = {
        {"age equal to the lifetime", [](ParticleOutput& p) { p.lifetime.storeValue(1, 0); }, 1.0, true, 1},
        {"age past the lifetime", [](ParticleOutput& p) { p.lifetime.storeValue(1, 0); }, 1.0000001, false,
         0},
        {"unlimited lifetime", [](ParticleOutput&) {}, 500, true, 1},
        {"size 0 at age 0",
         [](ParticleOutput& p) {
             p.zoom.storeValue(0, 0);
             p.zoomSpeed.storeValue(10, 0);
         },
         0, false, 0},
        {"size 0 grown",
         [](ParticleOutput& p) {
             p.zoom.storeValue(0, 0);
             p.zoomSpeed.storeValue(10, 0);
         },
         0.5, true, 1},
        {"transparency reaching 100",
         [](ParticleOutput& p) {
             p.transparency.storeValue(50, 0);
             p.transparencySpeed.storeValue(100, 0);
         },
         0.5, false, 0},
        {"transparency half way",
         [](ParticleOutput& p) {
             p.transparency.storeValue(50, 0);
             p.transparencySpeed.storeValue(50, 0);
         },
         0.5, true, 0.25f},
        {"negative transparency", [](ParticleOutput& p) { p.transparencySpeed.storeValue(-100, 0); }, 2, true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleOutput particles;
        c.setup(particles);
        Render::RenderObject render = contextAt(0);
        render.vertexList = std::make_shared<Media::VertexListQuadPosUv>();
        particles.emitParticles(render, unitQuad(), 0, 0, c.age);
        const std::vector<Media::XYZ_UV>& vertices = verticesOf(render);
        ASSERT_EQ(vertices.size(), c.alive ? 4u : 0u);
        if (c.alive) {
            EXPECT_FLOAT_EQ(vertices[0].alpha, c.alpha);
        }
    }
}

// The emitter moves straight down: with the direction taken from the motion the side axis is zero, so the
// particles move back along the path only; a still emitter leaves them where they were emitted.
TEST_F(ParticleOutputTest, TheDirectionCanFollowTheEmittersMotion) {
    struct Case {
        const char* name;
        double yPerFrame;
        double expectedY; // of the particle's centre, 0.5 s old
    };
    for (const Case& c : {Case{"moving down", 1, -200}, Case{"still", 0, 0}}) {
        SCOPED_TRACE(c.name);
        ParticleOutput particles;
        particles.directionFollowsMove.value = true;
        particles.direction.storeValue(90, 0);
        particles.y.setMovement(MovementLookup::current().findMovement(u"直線移動"));
        particles.y.values.resize(2);
        particles.y.storeValue(100 * c.yPerFrame, 1);
        Render::RenderObject render = contextAt(0);
        render.vertexList = std::make_shared<Media::VertexListQuadPosUv>();
        particles.emitParticles(render, unitQuad(), 0, 0, 0.5);
        const std::vector<Media::XYZ_UV>& vertices = verticesOf(render);
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_NEAR((vertices[0].x + vertices[2].x) / 2, 0, 1e-3);
        EXPECT_NEAR((vertices[0].y + vertices[2].y) / 2, c.expectedY, 1e-2);
    }
}

// Items without movement are read once a frame and plain textured quads are transformed once for both lists:
// the particles must come out exactly as from items that move between equal values (read per particle) and
// from a base with normals (the list's own transform), whichever flags are on. The emitter moves.
TEST_F(ParticleOutputTest, ShortcutsGiveTheParticlesOfTheGeneralWay) {
    struct Case {
        const char* name;
        bool random3d, directionFollows, angleFollows, randomSource;
    };
    const Case cases[] = {
        {"plain", false, false, false, false},
        {"random 3D rotation", true, false, false, false},
        {"direction follows the motion", false, true, false, false},
        {"angle follows the motion", false, false, true, false},
        {"both follow, random source", false, true, true, true},
        {"random 3D rotation, both follow", true, true, true, false},
    };
    // Corners, opacity and whether shown, of every particle.
    using Particles = std::vector<std::array<float, 5>>;
    auto emit = [this](const Case& c, bool moving, bool withNormals) {
        ParticleOutput particles;
        particles.randomRotation3d.value = c.random3d;
        particles.directionFollowsMove.value = c.directionFollows;
        particles.angleFollowsMove.value = c.angleFollows;
        particles.randomSource.value = c.randomSource;
        const MovementBase& linear = MovementLookup::current().findMovement(u"直線移動");
        const auto set = [&](EffectItemNumber& item, double value) {
            if (moving) {
                item.setMovement(linear);
                item.values.resize(2);
                item.storeValue(value, 1);
            }
            item.storeValue(value, 0);
        };
        particles.x.setMovement(linear);
        particles.x.values.resize(2);
        particles.x.storeValue(-30, 0);
        particles.x.storeValue(70, 1);
        set(particles.y, 5);
        set(particles.z, -7);
        set(particles.speed, 120);
        set(particles.acceleration, 30);
        set(particles.direction, 40);
        set(particles.spread, 50);
        set(particles.transparency, 10);
        set(particles.transparencySpeed, 20);
        set(particles.zoom, 150);
        set(particles.zoomSpeed, -20);
        set(particles.angle, 33);
        set(particles.angleSpeed, 0.7);
        set(particles.gravity, 50);
        set(particles.lifetime, 3);

        const std::shared_ptr<Media::VertexList> unit = unitQuad();
        const auto& corners = dynamic_cast<const Media::VertexListQuadPosUv&>(*unit).vertices;
        std::shared_ptr<Media::VertexList> base;
        if (withNormals) {
            auto quad = std::make_shared<Media::VertexListQuadPosUvNorm>();
            for (const Media::XYZ_UV& v : corners)
                quad->vertices.push_back({4 * v.x, 4 * v.y, 0, 0, 0, -1, v.u, v.v, v.alpha, 0});
            base = quad;
        } else {
            auto quad = std::make_shared<Media::VertexListQuadPosUv>();
            for (const Media::XYZ_UV& v : corners)
                quad->vertices.push_back({4 * v.x, 4 * v.y, 0, v.u, v.v, v.alpha, 0});
            base = quad;
        }
        ParticleOutput::Visibility visibility;
        // A frame of 640 × 480.
        visibility.clip = {{{1 / 320.0f, 0, 0, 0}, {0, 1 / 240.0f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        for (size_t k = 0; k < 8; ++k)
            visibility.corners[k] = {k & 1 ? 4.0f : -4.0f, k & 2 ? 4.0f : -4.0f, 0};
        visibility.shown = base->makeEmpty();
        Render::RenderObject render = contextAt(40);
        render.vertexList = base->makeEmpty();
        for (int32_t index = 0; index < 12; ++index)
            particles.emitParticles(render, base, index, 3.0 * index, 0.3 * (12 - index), &visibility);

        // Position and opacity of each vertex, of either vertex type.
        const auto fieldsOf = [](const Media::VertexList& list) {
            Particles out;
            if (const auto* plain = dynamic_cast<const Media::VertexListQuadPosUv*>(&list))
                for (const Media::XYZ_UV& v : plain->vertices)
                    out.push_back({v.x, v.y, v.z, v.alpha, 0});
            if (const auto* normal = dynamic_cast<const Media::VertexListQuadPosUvNorm*>(&list))
                for (const Media::XYZ_UV_NORM& v : normal->vertices)
                    out.push_back({v.x, v.y, v.z, v.alpha, 0});
            return out;
        };
        Particles all = fieldsOf(*render.vertexList);
        const Particles shown = fieldsOf(*visibility.shown);
        EXPECT_EQ(shown.size() % 4, 0u);
        // The shown list is the whole list's particles in view, in order.
        for (size_t i = 0, s = 0; i < all.size(); i += 4) {
            const bool isShown = s < shown.size() && std::equal(&all[i], &all[i] + 4, &shown[s]);
            s += isShown ? 4 : 0;
            for (size_t k = i; k < i + 4; ++k)
                all[k][4] = float(isShown);
        }
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Particles reference = emit(c, true, true);
        // Some particles left the frame, some did not, and some died.
        const auto shownCount =
            std::count_if(reference.begin(), reference.end(), [](const auto& p) { return p[4] != 0; });
        EXPECT_GT(shownCount, 0);
        EXPECT_LT(size_t(shownCount), reference.size());
        EXPECT_LT(reference.size(), 12u * 4);
        for (const bool moving : {false, true})
            for (const bool withNormals : {false, true}) {
                SCOPED_TRACE(std::string(moving ? "moving" : "still") +
                             (withNormals ? ", normals" : ", plain"));
                const Particles particles = emit(c, moving, withNormals);
                ASSERT_EQ(particles.size(), reference.size());
                for (size_t i = 0; i < particles.size(); ++i)
                    for (size_t f = 0; f < 5; ++f)
                        EXPECT_EQ(particles[i][f], reference[i][f]) << "vertex " << i << " field " << f;
            }
    }
}

TEST_F(ParticleOutputTest, TheViewAddsTheEmitterAndMarksTranslucency) {
    ParticleOutput particles;
    particles.x.storeValue(5, 0);
    particles.transparency.storeValue(10, 0);
    particles.blend.value = 30;
    Render::RenderObject render = contextAt(0);
    render.view.alpha = 0.5f;
    const OutputView view = particles.getOutputView(render);
    EXPECT_FLOAT_EQ(view.x, 5);
    EXPECT_FLOAT_EQ(view.alpha, 0.5f * 0.999999f);
    EXPECT_EQ(view.blend, 23);
}

// Three white squares of 8 turned by 30°, emitted 4 a second with 拡散角度 30 around 出力方向 90 and 60 px a
// second: at 0.5 s they stand 0, 15 and 30 px from the centre, each where its own random direction sent it.
TEST_F(ParticleOutputTest, AFrameOfParticlesCoversTheCornersComputedOnTheCpu) {
    auto figure = std::make_shared<FigureLoad>();
    figure->figure.value = 2;
    figure->size.storeValue(8, 0);
    auto particles = std::make_shared<ParticleOutput>();
    particles->rate.storeValue(4, 0);
    particles->speed.storeValue(60, 0);
    particles->direction.storeValue(90, 0);
    particles->angle.storeValue(30, 0);
    Edit::ObjectHandle object = Edit::LayerObjectManager::addObject(scene(), 0, 0, 100);
    object->effects = {figure, particles};
    scene().updateLayerObjects();

    struct Square {
        double cx, cy;
    };
    std::vector<Square> squares;
    for (int32_t index = 0; index <= 2; ++index) {
        const double age = (2 - index) * 0.25;
        const double theta = (90 + 30 * (spreadFactor(0, 0, index) - 0.5)) * 0.017453292519943295;
        squares.push_back({32 - std::sin(theta) * 60 * age, 24 + std::cos(theta) * 60 * age});
    }
    const double c = std::cos(30 * 0.017453292519943295);
    const double s = std::sin(30 * 0.017453292519943295);
    // Distance of a pixel centre inside a square's edges (negative outside).
    auto depth = [&](const Square& q, double px, double py) {
        const double dx = px - q.cx;
        const double dy = py - q.cy;
        const double u = dx * c + dy * s;
        const double v = -dx * s + dy * c;
        return 4 - std::max(std::abs(u), std::abs(v));
    };

    const std::vector<Pixel> frame = render(15);
    int inside = 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            double deepest = -1e9;
            for (const Square& q : squares)
                deepest = std::max(deepest, depth(q, x + 0.5, y + 0.5));
            if (std::abs(deepest) < 1.0)
                continue; // the sampled edge
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const bool covered = deepest > 0;
            inside += covered;
            EXPECT_NEAR(frame[y * 64 + x].a, covered ? 1.0f : 0.0f, 0.01f);
        }
    EXPECT_GT(inside, 3 * 20);
}

} // namespace

// A particle of the unit square is drawn while any of it is in a 64 × 48 frame, and always kept in the
// context's list.
TEST_F(ParticleOutputTest, OnlyParticlesInViewAreShown) {
    struct Case {
        const char* name;
        double direction;
        double age; // at 400 px a second
        bool shown;
    };
    const Case cases[] = {
        {"at the emitter", 0, 0, true},
        {"down across the edge", 0, 0.06, true},
        {"down past the edge", 0, 0.07, false},
        {"up across the edge", 180, 0.06, true},
        {"up past the edge", 180, 0.07, false},
        {"right across the edge", -90, 0.08, true},
        {"right past the edge", -90, 0.09, false},
        {"left across the edge", 90, 0.08, true},
        {"left past the edge", 90, 0.09, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleOutput particles;
        particles.spread.storeValue(0, 0);
        particles.direction.storeValue(c.direction, 0);
        ParticleOutput::Visibility visibility;
        // Pixels to clip space for a frame centred on the origin.
        visibility.clip = {{{1 / 32.0f, 0, 0, 0}, {0, 1 / 24.0f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        for (size_t k = 0; k < 8; ++k)
            visibility.corners[k] = {k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, 0};
        visibility.shown = std::make_shared<Media::VertexListQuadPosUv>();
        Render::RenderObject render = contextAt(0);
        render.vertexList = std::make_shared<Media::VertexListQuadPosUv>();
        particles.emitParticles(render, unitQuad(), 0, 0, c.age, &visibility);
        EXPECT_EQ(verticesOf(render).size(), 4u);
        EXPECT_EQ(visibility.shown->size(), c.shown ? 4u : 0u);
    }
}
