/*
 * Changes the size, layout or border of an object's picture, or draws the object into a
 * frame-sized picture. Each filterVideo reads its items for the current render object and returns
 * a picture, or null when nothing is left to draw. Dividing, and tiling into individual objects,
 * works differently: the object is renumbered, a PieceRun is opened, drawPiece sends each piece
 * through the remaining filters, and finishPieces closes the work. That order matters because each
 * piece copies the object's numbering and view as they stand at its turn.
 */
#include "filters/LayoutFilters.h"

#include "core/Log.h"
#include "filters/SamplerDraws.h"
#include "media/ShaderList.h"
#include "render/CacheService.h"
#include "render/CacheVram.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

namespace Effect {

namespace {

Shader::ShaderList& shaderList() {
    Shader::ShaderList* list = Resource::sharedShaderLists().shaderList;
    assert(list && "the shared shader list is registered before a filter draws");
    return *list;
}

Gpu::Context& context() {
    return *Media::Direct3DService::Get().context;
}

// An object that is individual object k of n becomes k·N ... k·N + N − 1 of n·N; kept within 32 bits
// when piece filters are nested deeply.
void multiplyIndex(Render::RenderObject& render, int32_t pieces) {
    // The products are formed in 64 bits and clamped before narrowing, so they cannot overflow.
    // Object 2 of 5 split into 6 pieces starts at 12 of 30.
    constexpr int64_t most = std::numeric_limits<int32_t>::max();
    render.index = int32_t(std::min(int64_t(render.index) * pieces, most));
    render.num = int32_t(std::min(int64_t(render.num) * pieces, most));
}

void advanceIndex(Render::RenderObject& render) {
    // An index already clamped to the maximum stays there, since one more step would overflow a
    // signed integer.
    if (render.index < std::numeric_limits<int32_t>::max())
        ++render.index;
}

// One piece as an object of its own: the filters after `from` run on it, and what they leave is drawn
// through the object's output.
void drawPiece(Render::RenderObject& render, const EffectBase& from, RenderBufferPtr image, float x,
               float y) {
    // The piece gets its own copy, so its shift and whatever its filters do to the view do not
    // carry over to the next piece.
    Render::RenderObject piece = render;
    piece.view.x += x;
    piece.view.y += y;
    image = piece.applyFilters(std::move(image), from, &render);
    // The remaining filters may leave no picture, for instance when they drew pieces of their own,
    // and then there is nothing to output.
    if (image)
        piece.output(image.get());
}

// After the pieces: the output leaves its own turn, centre and scale out of the object's view, and
// places its anchors for the whole of width x height.
void finishPieces(Render::RenderObject& render, uint32_t width, uint32_t height) {
    render.transformFixed = true;
    render.drawOutputAnchors(int32_t(width), int32_t(height));
}

RenderBufferPtr copyRegion(Media::RenderBuffer& source, uint32_t x, uint32_t y, uint32_t width,
                           uint32_t height) {
    auto piece = makePicture(width, height);
    Media::Direct3DService::DrawScope scope;
    context().copyRegion(piece->texture, 0, 0, source.texture, x, y, width, height);
    return piece;
}

} // namespace

// Null while no run is open on this thread; otherwise it points at the counter of the outermost
// run.
thread_local int32_t* PieceRun::current_ = nullptr;

PieceRun::PieceRun() : owner_(current_ == nullptr) {
    if (owner_)
        current_ = &left_;
}

PieceRun::~PieceRun() {
    // A nested run leaves the pointer alone, so the outer run can go on counting after the inner
    // one ends.
    if (owner_)
        current_ = nullptr;
}

bool PieceRun::take(const char* place) {
    // A PieceRun must be open on this thread, because the pointer is used unchecked. The counter
    // falls to 0 as pieces are granted; the next call warns and sets -1, and later calls are then
    // refused silently.
    if (*current_ > 0) {
        --*current_;
        return true;
    }
    if (*current_ == 0)
        System::Log::warn(place, "too many pieces, the rest are not drawn. limit=%d", kMaxPiecesPerObject);
    *current_ = -1;
    return false;
}

// ---- リサイズ ----

RenderBufferPtr ResizeFilter::resize(RenderBufferPtr input, float factorX, float factorY, bool nearest) {
    // At full size the input itself is handed back, without a copy or a draw.
    if (factorX == 1 && factorY == 1)
        return input;
    if (factorX <= 0 || factorY <= 0)
        return nullptr;
    const int32_t width = roundPixels(float(input->width) * factorX);
    const int32_t height = roundPixels(float(input->height) * factorY);
    if (width < 1 || height < 1)
        return nullptr;
    auto output = makePicture(uint32_t(width), uint32_t(height));
    Shader::ShaderList& list = shaderList();
    Media::Direct3DService::DrawScope scope;
    if (nearest) {
        bindSampler(FilterSampler::PointClamp);
        drawStep(list.sampleCopy, *output, {input.get()});
        return output;
    }
    bindSampler(FilterSampler::LinearClamp);
    // The reciprocal turns a distance in the output into one in the source: at factor 0.5, one
    // output pixel spans 2 source pixels.
    drawWithBlock(list.resample, *output, {input.get()},
                  Shader::ResampleConstants{{1 / factorX, 1 / factorY}, {0, 0}});
    return output;
}

RenderBufferPtr ResizeFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const auto z = float(zoom.getValue(render) * 0.01);
    float sx = float(x.getValue(render) * 0.01);
    float sy = float(y.getValue(render) * 0.01);
    // X and Y now count pixels and become factors of the picture's size, while the zoom still
    // applies on top. X = 300 on a picture 200 wide gives 1.5, and a zoom of 50 makes that 0.75,
    // or 150 pixels.
    if (byPixels.value) {
        sx = float(roundPixels(x.getValue(render))) / float(buffer->width);
        sy = float(roundPixels(y.getValue(render))) / float(buffer->height);
    }
    return resize(std::move(buffer), z * sx, z * sy, nearest.value);
}

// ---- オフスクリーン描画 ----

RenderBufferPtr TempDraw::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    // Once the object has been drawn off screen, a second filter of this kind passes the picture
    // through.
    if (render.alternateDraw)
        return buffer;
    assert(render.view.frame && "a filter runs for a frame");
    auto output = makePicture(render.view.frame->width, render.view.frame->height);
    {
        const float transparent[4] = {0, 0, 0, 0};
        Media::Direct3DService::DrawScope scope;
        output->createRenderTargetView();
        context().clearRenderTarget(*output->renderTargetView, transparent);
    }
    drawOffscreen(render, *output, buffer.get());
    render.alternateDraw = true;
    render.drawn = true;
    OutputView& view = render.view;
    // The drawing above has already used the object's placement, so the view returns to neutral;
    // otherwise the output would apply it a second time. This must stay after drawOffscreen, which
    // still needs the old values.
    view.x = view.y = view.z = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    view.centerX = view.centerY = view.centerZ = 0;
    return output;
}

// ---- 画像ループ ----

ImageLoopResource::ImageLoopResource() {
    loadProgram(tiles, "imageLoopTiles");
}

RenderBufferPtr ImageLoop::tiles(Media::RenderBuffer& input, int32_t columns, int32_t rows, float offsetX,
                                 float offsetY) {
    // An input 200 wide with 3 columns gives 600 pixels and a step of 3 / 600 = 0.005, so the
    // coordinate runs from 0 to 3 across the target.
    auto output = makePicture(input.width * uint32_t(columns), input.height * uint32_t(rows));
    // The whole grid spans the target, even when its side was cut to the limit.
    const ImageLoopBlock block{{float(columns) / float(output->width), float(rows) / float(output->height)},
                               {offsetX, offsetY}};
    Media::Direct3DService::DrawScope scope;
    // Coordinates beyond 1 have to wrap, as that is what repeats the picture and brings shifted
    // parts back in on the other side.
    bindSampler(FilterSampler::LinearWrap);
    drawWithBlock(common().tiles, *output, {&input}, block);
    return output;
}

RenderBufferPtr ImageLoop::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const int32_t nx = std::max(roundPixels(columns.getValue(render)), 1);
    const int32_t ny = std::max(roundPixels(rows.getValue(render)), 1);
    const auto ox = float(offsetX.getValue(render));
    const auto oy = float(offsetY.getValue(render));
    if (!individual.value)
        return tiles(*buffer, nx, ny, ox, oy);
    // The size is kept because the buffer is released before the pieces are drawn.
    const uint32_t width = buffer->width;
    const uint32_t height = buffer->height;
    multiplyIndex(render, nx * ny);
    // The shift is drawn once into a single tile, which all pieces then copy.
    const RenderBufferPtr tile = tiles(*buffer, 1, 1, ox, oy);
    buffer.reset();
    PieceRun run;
    for (int32_t j = 0; j < ny; ++j) {
        // The number advances in the loop header, so a refused piece still uses up its index.
        for (int32_t i = 0; i < nx; ++i, advanceIndex(render)) {
            if (!run.take("Effect::ImageLoop::filterVideo"))
                continue;
            // Each piece needs its own copy, since later filters may draw into the picture they
            // receive. Positions are centred on the object: 3 columns of width 100 lie at -100, 0
            // and 100.
            drawPiece(render, *this, copyOf(*tile), (float(i) - float(nx - 1) / 2) * float(width),
                      (float(j) - float(ny - 1) / 2) * float(height));
        }
    }
    finishPieces(render, width * uint32_t(nx), height * uint32_t(ny));
    return nullptr;
}

// ---- オブジェクト分割 ----

RenderBufferPtr ObjectDivide::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    const int32_t nx = std::max(roundPixels(columns.getValue(render)), 1);
    const int32_t ny = std::max(roundPixels(rows.getValue(render)), 1);
    const auto width = int32_t(buffer->width);
    const auto height = int32_t(buffer->height);
    multiplyIndex(render, nx * ny);
    PieceRun run;
    for (int32_t r = 0; r < ny; ++r) {
        // Both edges come from the same integer formula, so neighbours meet without gap or
        // overlap. A height of 10 in 3 rows has edges 0, 3, 6 and 10, giving heights 3, 3 and 4.
        const int32_t y0 = r * height / ny;
        const int32_t h = (r + 1) * height / ny - y0;
        for (int32_t c = 0; c < nx; ++c, advanceIndex(render)) {
            const int32_t x0 = c * width / nx;
            const int32_t w = (c + 1) * width / nx - x0;
            // More pieces than pixels on a side: the empty ones keep their number but draw nothing.
            if (w <= 0 || h <= 0 || !run.take("Effect::ObjectDivide::filterVideo"))
                continue;
            auto piece = copyRegion(*buffer, uint32_t(x0), uint32_t(y0), uint32_t(w), uint32_t(h));
            // The shift runs from the picture's centre to the piece's centre. For width 10 in 3
            // columns, the first piece moves by (3 - 10) / 2 + 0 = -3.5 and the last by (4 - 10) /
            // 2 + 6 = 3.
            drawPiece(render, *this, std::move(piece), float(w - width) / 2 + float(x0),
                      float(h - height) / 2 + float(y0));
        }
    }
    finishPieces(render, uint32_t(width), uint32_t(height));
    return nullptr;
}

// ---- 枠線 ----

FrameLineResource::FrameLineResource() {
    loadProgram(plain, "frameLine");
    loadProgram(pattern, "frameLinePattern");
}

void FrameLineFilter::preInputVideo(Render::RenderObject&) {
    Cache::CacheService* caches = cacheService();
    if (pattern.path.empty() || !caches)
        return;
    caches->vramCache().preloadResource(pattern.path);
}

std::optional<FrameLineFilter::Shape> FrameLineFilter::shapeFor(uint32_t width, uint32_t height, int32_t x,
                                                                int32_t y, int32_t size, int32_t roundness) {
    // The margin on each side is the gap plus the line's thickness; a negative gap moves the line
    // into the picture.
    const int32_t mx = x + size;
    const int32_t my = y + size;
    // Signed 64-bit sums let a side go below zero and be caught: width 200 with x = -120 and size
    // 10 gives 200 - 220 = -20.
    const int64_t newWidth = int64_t(width) + 2 * int64_t(mx);
    const int64_t newHeight = int64_t(height) + 2 * int64_t(my);
    if (newWidth < 1 || newHeight < 1)
        return std::nullopt;
    FrameLineBlock block;
    block.center[0] = float(newWidth) * 0.5f;
    block.center[1] = float(newHeight) * 0.5f;
    block.offset[0] = float(-mx);
    block.offset[1] = float(-my);
    // For width 200, x = 0 and size 10, the new width is 220, the centre 110 and this distance
    // 100.5 + 10 = 110.5, half a pixel past the edge.
    block.dist[0] = float(width + 1) * 0.5f + float(mx);
    block.dist[1] = float(height + 1) * 0.5f + float(my);
    // The radius is held to half the shorter side.
    block.radius = float(std::min<int64_t>({roundness, newWidth / 2, newHeight / 2}));
    block.len = float(size);
    return Shape{uint32_t(newWidth), uint32_t(newHeight), block};
}

RenderBufferPtr FrameLineFilter::frame(Media::RenderBuffer& input, const Shape& shape,
                                       Media::ResourceBuffer* picture) {
    auto output = makePicture(shape.width, shape.height);
    auto& r = common();
    Media::Direct3DService::DrawScope scope;
    // The staging block belongs to the shared resource, so it is filled and uploaded inside the
    // scope that draws with it.
    r.constants.staging = shape.block;
    const auto& constants = r.constants.upload();
    if (picture)
        drawWithSecond(r.pattern, *output, input, *picture, constants);
    else
        drawStep(r.plain, *output, {&input}, &constants);
    return output;
}

RenderBufferPtr FrameLineFilter::filterVideo(Render::RenderObject& render, RenderBufferPtr buffer) {
    std::optional<Shape> shape = shapeFor(buffer->width, buffer->height, roundPixels(x.getValue(render)),
                                          roundPixels(y.getValue(render)), roundPixels(size.getValue(render)),
                                          roundPixels(roundness.getValue(render)));
    if (!shape)
        return nullptr;
    // The stored colour: the extended colour setting does not reach the frame line.
    const std::array<float, 4> rgba = color.getValue();
    std::copy(rgba.begin(), rgba.end(), shape->block.color);
    // Stays null without a path or a cache, and frame then draws in the plain colour.
    std::unique_ptr<Media::ResourceBuffer> picture;
    Cache::CacheService* caches = cacheService();
    if (!pattern.path.empty() && caches)
        picture = caches->vramCache().getResource(pattern.path);
    return frame(*buffer, *shape, picture.get());
}

} // namespace Effect
