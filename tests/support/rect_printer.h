#pragma once

#include "window/chat_window_layout.h"

#include <ostream>

namespace subnetchat {

// How GoogleTest shows a Rect that differs: left,top widthxheight.
inline void PrintTo(const Rect& r, std::ostream* out)
{
    *out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

} // namespace subnetchat
