#include "window_geometry.h"

#include <algorithm>

namespace geometry {

double scaleForDpi(unsigned dpi) { return dpi == 0 ? 1.0 : dpi / 96.0; }

int scaled(int logical, double scale) { return static_cast<int>(logical * scale); }

Size scaled(Size logical, double scale) { return {scaled(logical.width, scale), scaled(logical.height, scale)}; }

Rect createRect(Point origin, Size size, double scale) {
    const Point at{scaled(origin.x, scale), scaled(origin.y, scale)};
    const Size extent = scaled(size, scale);
    return {at.x, at.y, at.x + extent.width, at.y + extent.height};
}

Size outerSizeForClient(Size client, double scale, FrameMetrics frame) {
    return {scaled(client.width, scale) + 2 * frame.horizontal, scaled(client.height, scale) + frame.vertical};
}

int cascadeOffset(int step, double scale) {
    if (step < 1) return 0;
    return static_cast<int>(step * cascadeStep * scale);
}

Size grownBy(Size outer, Size change, double scale) {
    return {static_cast<int>(change.width * scale + outer.width),
            static_cast<int>(change.height * scale + outer.height)};
}

Rect lockAspect(Rect proposed, Edge edge, Rect window, Rect client, double scale, const AspectLock& lock) {
    if (!lock.active()) return proposed;
    const double chromeWidth = (window.right - client.right - window.left) + scale * lock.extraWidth;
    const double chromeHeight = (window.bottom - client.bottom - window.top) + scale * lock.extraHeight;
    const double width = proposed.width() - chromeWidth;
    const double height = proposed.height() - chromeHeight;
    if (width <= 0 || height <= 0) return proposed;
    Rect out = proposed;
    switch (edge) {
    case Edge::top:
    case Edge::bottom:
        out.right = out.left + static_cast<int>(height * lock.ratio + chromeWidth);
        break;
    case Edge::topLeft:
    case Edge::topRight:
        out.top = out.bottom - static_cast<int>(width / lock.ratio + chromeHeight);
        break;
    default:
        out.bottom = out.top + static_cast<int>(width / lock.ratio + chromeHeight);
        break;
    }
    return out;
}

Rect fitIntoWorkArea(Rect window, Rect work) {
    const int width = std::min(work.width(), window.width());
    int x = window.left;
    if (x + width > work.right) x = work.right - width;
    if (x < work.left) x = work.left;
    const int height = std::min(work.height(), window.height());
    int y = window.top;
    if (y + height > work.bottom) y = work.bottom - height;
    if (y < work.top) y = work.top;
    return {x, y, x + width, y + height};
}

Rect clientRectForFrame(Rect proposed, FrameMetrics frame, bool maximized) {
    Rect out = proposed;
    out.left += frame.horizontal;
    out.right -= frame.horizontal;
    out.bottom -= frame.vertical;
    if (maximized) out.top += frame.vertical;
    return out;
}

TopHit topStripHit(Point pointer, Rect window, FrameMetrics frame) {
    if (pointer.y >= window.top + frame.vertical) return TopHit::none;
    if (pointer.x < window.left + 2 * frame.horizontal) return TopHit::topLeft;
    if (pointer.x >= window.right - 2 * frame.horizontal) return TopHit::topRight;
    return TopHit::top;
}

}  // namespace geometry
