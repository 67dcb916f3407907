#pragma once

#include "platform/canvas/Canvas.h"

#include <memory>
#include <vector>

namespace Resource {

// How a command maps its own coordinates onto pixels: (x × scaleX + offsetX, y × scaleY + offsetY).
struct PathContext {
    Canvas::Path& sink;
    double offsetX = 0;
    double offsetY = 0;
    double scaleX = 1;
    double scaleY = 1;

    Canvas::Point map(float x, float y) const {
        return {float(x * scaleX + offsetX), float(y * scaleY + offsetY)};
    }
};

class PathCommand {
public:
    virtual ~PathCommand() = default;
    virtual void apply(PathContext& context) const = 0;
};

class PathCommandMoveTo : public PathCommand {
public:
    PathCommandMoveTo(float x, float y) : x(x), y(y) {}
    void apply(PathContext& context) const override;
    float x, y;
};

class PathCommandLineTo : public PathCommand {
public:
    PathCommandLineTo(float x, float y) : x(x), y(y) {}
    void apply(PathContext& context) const override;
    float x, y;
};

class PathCommandBezier2To : public PathCommand {
public:
    PathCommandBezier2To(float x, float y, float cx, float cy) : x(x), y(y), cx(cx), cy(cy) {}
    void apply(PathContext& context) const override;
    float x, y;
    float cx, cy;
};

class PathCommandArcTo : public PathCommand {
public:
    PathCommandArcTo(float x, float y, float rx, float ry, float rotation, bool largeArc, bool clockwise)
        : x(x), y(y), rx(rx), ry(ry), rotation(rotation), largeArc(largeArc), clockwise(clockwise) {}
    void apply(PathContext& context) const override;
    float x, y;
    float rx, ry;
    float rotation; // degrees
    bool largeArc;
    bool clockwise;
};

class PathCommandClosePath : public PathCommand {
public:
    void apply(PathContext& context) const override;
};

// One resolution-free shape: commands in the coordinates of its own box. Built once at start-up and
// read by any thread afterwards.
class PathData {
public:
    // The built-in shapes, by index.
    enum Shape { Circle, Square, Triangle, Pentagon, Hexagon, Star, Heart, Diamond, ShapeCount };

    PathData(float left, float top, float width, float height, float innerRatio)
        : left(left), top(top), width(width), height(height), innerRatio(innerRatio) {}

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void bezier2To(float cx, float cy, float x, float y);
    // Always clockwise.
    void arcTo(float rx, float ry, float rotation, bool largeArc, float x, float y);
    void closePath();

    // The shape mapped so that its box fills the pixel rectangle (x, y, width, height).
    static Canvas::Path createPathGeometry(const PathData& data, float x, float y, float width, float height);
    // The built-in shapes, indexed by Shape.
    static std::vector<std::shared_ptr<PathData>> buildShapes();

    float left, top, width, height;
    // The inner solid part as a fraction of the box's smaller side: decides between fill and outline.
    float innerRatio;
    std::vector<std::unique_ptr<PathCommand>> commands;
};

} // namespace Resource
