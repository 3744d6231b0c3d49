#pragma once
// The rules every screen a child can reach must keep, checked on what the UI laid out and on
// the pixels the renderer drew:
//   on-screen     every control and every text lies inside the screen
//   clipped       every text lies inside its own box and any clipping parent
//   caption-margin  a control's caption keeps clear of the control's edges
//   overlap       no two controls that take touches overlap, and no text of its own runs
//                 over a control
//   target-size   every touch target is at least 9 mm on a 160-dpi tablet (56 px at 720p),
//                 scaled with its canvas
//   contrast      text against what is really drawn behind it: at least 4.5:1
//   rtl-align     in right-to-left languages no label is left-aligned
//   rtl-lines     in right-to-left languages wrapped lines read top to bottom
//   rtl-icons     in right-to-left languages a button's icon sits on the right of its word
#include <string>
#include <vector>

#include "platform/render/Bitmap.h"

namespace zv {
class Engine;
class UiSystem;
class DisplaySystem;
}  // namespace zv

namespace screens {

struct Finding {
    std::string rule;
    std::string detail;  // the node and what is wrong
};

struct CheckOptions {
    bool rightToLeft = false;
    float minTargetPx720 = 56.0f;  // at the reference canvas scale
    double minContrast = 4.5;
};

// Looks at the current frame. Renders it twice more on the spot (as drawn, and with every text
// made transparent, for the background behind the texts); `shot` receives the frame as drawn.
std::vector<Finding> CheckScreen(zv::Engine& engine, zv::UiSystem& ui, zv::DisplaySystem& display,
                                 const CheckOptions& options, zv::Bitmap& shot);

// WCAG relative luminance contrast of two sRGB colours (0-255).
double ContrastRatio(const unsigned char a[3], const unsigned char b[3]);

}  // namespace screens
