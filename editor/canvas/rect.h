// Rect: integer rectangle {left, top, right, bottom}, right and bottom
// exclusive. The canvas hands out its pixel clip as one; the editor uses it for
// hit areas.
//   contains(x, y)  left <= x < right and top <= y < bottom
#pragma once

namespace ktr {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
};

} // namespace ktr
