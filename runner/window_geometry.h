#pragma once

// Qt-free: the arithmetic of the runner's window, in whole pixels. The native handlers work
// in physical pixels and pass the monitor's scale; the Qt window works in logical pixels,
// which Qt scales itself, and passes 1.

namespace geometry {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Right and bottom are exclusive, as in a native window rectangle.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The native resize border: H (padded border + frame width) and V (padded border + frame height).
struct FrameMetrics {
    int horizontal = 0;
    int vertical = 0;
};

// The edge or corner being dragged, numbered as the system numbers them.
enum class Edge { left = 1, right, top, topLeft, topRight, bottom, bottomLeft, bottomRight };

// Where a pointer in the window's top strip resizes it.
enum class TopHit { none, top, topLeft, topRight };

struct AspectLock {
    double ratio = 0;        // content width / content height; 0 or less: no lock
    double extraWidth = 0;   // logical pixels of the client area outside the locked picture
    double extraHeight = 0;
    bool active() const { return ratio > 0; }
};

inline constexpr int cascadeStep = 28;

double scaleForDpi(unsigned dpi);   // dpi / 96; 1 when the dpi is reported as 0
int scaled(int logical, double scale);   // truncated towards zero
Size scaled(Size logical, double scale);

// The window rectangle for a logical origin and size.
Rect createRect(Point origin, Size size, double scale);

// The outer size that gives the client area `client` (logical): the side and bottom borders
// stay native, the caption lies inside the client area.
Size outerSizeForClient(Size client, double scale, FrameMetrics frame);

// How far one cascade moves the window right and down; 0 for a step below 1.
int cascadeOffset(int step, double scale);

// The outer size after growing it by a logical change.
Size grownBy(Size outer, Size change, double scale);

// The proposed window rectangle `proposed` kept at the lock's ratio while `edge` is dragged.
// `window` and `client` are the current window and client rectangles; what lies between them,
// plus the lock's extras, is chrome outside the locked picture. Unchanged when no content is left.
Rect lockAspect(Rect proposed, Edge edge, Rect window, Rect client, double scale, const AspectLock& lock);

// The window moved and shrunk so that it lies inside the work area.
Rect fitIntoWorkArea(Rect window, Rect work);

// The client rectangle of a framed window: the caption and top border become client area; a
// maximised window's top is inset by V, because the system pushes it past the monitor's edge.
Rect clientRectForFrame(Rect proposed, FrameMetrics frame, bool maximized);

// The resize areas of the top strip (V high) of a framed, not maximised window.
TopHit topStripHit(Point pointer, Rect window, FrameMetrics frame);

}  // namespace geometry
