/*
 * Records simple shapes as lists of drawing commands and replays them at any pixel size. The
 * builders append commands to a PathData in the coordinates of its own box. createPathGeometry()
 * turns that box and the target rectangle into a scale and an offset, then lets each command send
 * its mapped points to the canvas path. Command order matters: moveTo() opens a figure and
 * closePath() ends it.
 */
#include "media/PathData.h"

#include <cmath>
#include <numbers>

namespace Resource {

namespace {

// sin and cos of a whole number of degrees, computed in double and stored as float.
float sinDegrees(double degrees) {
    return float(std::sin(degrees * std::numbers::pi / 180.0));
}
float cosDegrees(double degrees) {
    return float(std::cos(degrees * std::numbers::pi / 180.0));
}

// A polygon from straight up, clockwise, `corners` corners.
std::unique_ptr<PathData> polygon(int corners, float innerRatio) {
    auto data = std::make_unique<PathData>(-1.0f, -1.0f, 2.0f, 2.0f, innerRatio);
    data->moveTo(0.0f, -1.0f);
    for (int i = 1; i < corners; ++i) {
        // For three corners, i = 1 gives 120 degrees and the point (0.866, 0.5); the minus sign is
        // there because y grows downwards.
        const double a = 360.0 * i / corners;
        data->lineTo(sinDegrees(a), -cosDegrees(a));
    }
    data->closePath();
    return data;
}

std::unique_ptr<PathData> circle() {
    auto data = std::make_unique<PathData>(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    data->moveTo(1.0f, 0.5f);
    // A single arc cannot end where it starts and still define a circle, so two half circles of
    // radius 0.5 meet at (0, 0.5).
    data->arcTo(0.5f, 0.5f, 0.0f, true, 0.0f, 0.5f);
    data->arcTo(0.5f, 0.5f, 0.0f, true, 1.0f, 0.5f);
    data->closePath();
    return data;
}

std::unique_ptr<PathData> square() {
    auto data = std::make_unique<PathData>(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    data->moveTo(0.0f, 0.0f);
    data->lineTo(1.0f, 0.0f);
    data->lineTo(1.0f, 1.0f);
    data->lineTo(0.0f, 1.0f);
    data->closePath();
    return data;
}

std::unique_ptr<PathData> star() {
    auto data = std::make_unique<PathData>(-1.0f, -1.0f, 2.0f, 2.0f, sinDegrees(18.0));
    // The inner corners lie where the edges of a regular five-pointed star cross: cos 72 / cos 36
    // degrees is about 0.382 of the outer radius.
    const double inner =
        std::cos(72.0 * std::numbers::pi / 180.0) / std::cos(36.0 * std::numbers::pi / 180.0);
    for (int i = 0; i < 5; ++i) {
        const double a = 72.0 * i;
        if (i == 0)
            data->moveTo(sinDegrees(a), -cosDegrees(a));
        else
            data->lineTo(sinDegrees(a), -cosDegrees(a));
        data->lineTo(float(inner * std::sin((a + 36.0) * std::numbers::pi / 180.0)),
                     float(-inner * std::cos((a + 36.0) * std::numbers::pi / 180.0)));
    }
    data->closePath();
    return data;
}

std::unique_ptr<PathData> heart() {
    auto data = std::make_unique<PathData>(0.09f, 0.09f, 0.82f, 0.82f, 0.6666f);
    data->moveTo(0.1f, 0.35f);
    data->arcTo(0.2f, 0.2f, 0.0f, false, 0.5f, 0.3f);
    data->arcTo(0.2f, 0.2f, 0.0f, false, 0.9f, 0.35f);
    data->bezier2To(0.9f, 0.5f, 0.5f, 0.9f);
    // Ends on the starting point (0.1, 0.35), so closing adds no visible edge.
    data->bezier2To(0.1f, 0.5f, 0.1f, 0.35f);
    data->closePath();
    return data;
}

std::unique_ptr<PathData> diamond() {
    auto data = std::make_unique<PathData>(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    data->moveTo(0.5f, 0.0f);
    data->lineTo(1.0f, 0.5f);
    data->lineTo(0.5f, 1.0f);
    data->lineTo(0.0f, 0.5f);
    data->closePath();
    return data;
}

} // namespace

void PathCommandMoveTo::apply(PathContext& context) const {
    context.sink.beginFigure(context.map(x, y));
}

void PathCommandLineTo::apply(PathContext& context) const {
    context.sink.lineTo(context.map(x, y));
}

void PathCommandBezier2To::apply(PathContext& context) const {
    context.sink.quadTo(context.map(cx, cy), context.map(x, y));
}

void PathCommandArcTo::apply(PathContext& context) const {
    // The radii are lengths, so they take the scale without the offset; unequal scales turn a
    // circle's arc into an ellipse's.
    context.sink.arcTo(context.map(x, y), float(rx * context.scaleX), float(ry * context.scaleY), rotation,
                       clockwise, largeArc);
}

void PathCommandClosePath::apply(PathContext& context) const {
    context.sink.endFigure(true);
}

void PathData::moveTo(float x, float y) {
    commands.push_back(std::make_unique<PathCommandMoveTo>(x, y));
}

void PathData::lineTo(float x, float y) {
    commands.push_back(std::make_unique<PathCommandLineTo>(x, y));
}

void PathData::bezier2To(float cx, float cy, float x, float y) {
    // The constructor takes the end point before the control point, the reverse of this method's
    // order.
    commands.push_back(std::make_unique<PathCommandBezier2To>(x, y, cx, cy));
}

void PathData::arcTo(float rx, float ry, float rotation, bool largeArc, float x, float y) {
    commands.push_back(std::make_unique<PathCommandArcTo>(x, y, rx, ry, rotation, largeArc, true));
}

void PathData::closePath() {
    commands.push_back(std::make_unique<PathCommandClosePath>());
}

Canvas::Path PathData::createPathGeometry(const PathData& data, float x, float y, float width, float height) {
    Canvas::Path path;
    PathContext context{path};
    context.scaleX = double(width) / data.width;
    context.scaleY = double(height) / data.height;
    // Box left -1 and width 2 drawn at x = 10 and 100 wide give scale 50 and offset 60, so -1
    // lands on 10 and 1 on 110. The box must have a non-zero size.
    context.offsetX = x - data.left * double(width) / data.width;
    context.offsetY = y - data.top * double(height) / data.height;
    for (const auto& command : data.commands)
        command->apply(context);
    return path;
}

std::vector<std::shared_ptr<PathData>> PathData::buildShapes() {
    // A new shape needs the same position here and in PathData::Shape, before ShapeCount.
    return {circle(),
            square(),
            polygon(3, sinDegrees(30.0)),
            polygon(5, sinDegrees(54.0)),
            polygon(6, sinDegrees(60.0)),
            star(),
            heart(),
            diamond()};
}

} // namespace Resource
