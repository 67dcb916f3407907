#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace Bench {

// A wavy sheet of `columns` × `rows` quads, two triangles each, `width` × `height` units, facing the camera.
// With a material, the model takes it from the library `material.mtl` beside it and each vertex has the
// texture coordinate of its place on the sheet.
struct SheetModel {
    int columns = 0, rows = 0;
    double width = 0, height = 0;
    std::string material; // empty: no texture
};

inline void writeSheetModel(const std::filesystem::path& path, const SheetModel& sheet) {
    std::ofstream out(path);
    const bool textured = !sheet.material.empty();
    if (textured)
        out << "mtllib " << sheet.material << ".mtl\nusemtl " << sheet.material << '\n';
    const auto height = [](double x, double y) { return 0.4 * std::sin(x * 2.5) * std::cos(y * 3.1); };
    for (int row = 0; row <= sheet.rows; ++row) {
        for (int column = 0; column <= sheet.columns; ++column) {
            const double u = double(column) / sheet.columns, v = double(row) / sheet.rows;
            const double x = sheet.width * (u - 0.5), y = sheet.height * (v - 0.5);
            const double dx = std::cos(x * 2.5) * std::cos(y * 3.1);
            const double dy = -1.24 * std::sin(x * 2.5) * std::sin(y * 3.1);
            const double length = std::sqrt(dx * dx + dy * dy + 1);
            out << "v " << x << ' ' << y << ' ' << height(x, y) << "\nvn " << dx / length << ' '
                << dy / length << ' ' << -1 / length << '\n';
            if (textured)
                out << "vt " << u << ' ' << 1 - v << '\n';
        }
    }
    // Position, texture and normal share their index: "a/a/a", or "a//a" without a texture.
    const std::string join = textured ? "/" : "//";
    const auto corner = [&](int index) {
        return std::to_string(index) + join + (textured ? std::to_string(index) + "/" : "") +
               std::to_string(index);
    };
    const auto at = [&](int row, int column) { return row * (sheet.columns + 1) + column + 1; };
    for (int row = 0; row < sheet.rows; ++row) {
        for (int column = 0; column < sheet.columns; ++column) {
            const int a = at(row, column), b = at(row, column + 1), c = at(row + 1, column + 1),
                      d = at(row + 1, column);
            out << "f " << corner(a) << ' ' << corner(b) << ' ' << corner(c) << "\nf " << corner(a) << ' '
                << corner(c) << ' ' << corner(d) << '\n';
        }
    }
}

} // namespace Bench
