#pragma once
// Where OpenGL is drawn by the CPU (no GPU render node, or Mesa told to use software), WebKit's
// GPU painting of page tiles runs on an emulated GPU: it paints no faster than painting on the
// CPU and keeps a GPU resource cache per painting thread, which cost each web process about
// 50 MiB (measured with the start-up benchmark). There the pages are painted on the CPU; the
// layers are still composited with OpenGL, which the transparent windows need.
//
// Compositing with that OpenGL has one more cost: an element fading or spinning gets a layer of
// its own while it moves, and each new mix of layers makes the software driver compile shaders on
// the compositor's thread, which holds the page's frames for 150-850 ms (measured: a todo row's
// first hover, a tray tile's first hover after a drop, the first progress toast of a long drop).
// There those elements show and hide at once and stand still; the page marks them
// `data-layer-motion`.

#include <string>

namespace shell::gtk {

// True when `dri_folder` holds a render node ("renderD<N>") that this process may open.
bool has_render_node(const std::string& dri_folder);

// True when OpenGL here is drawn in software: `libgl_always_software` (the value of
// LIBGL_ALWAYS_SOFTWARE, null when unset) asks for it, or `dri_folder` has no usable render node.
bool renders_gl_in_software(const char* libgl_always_software, const std::string& dri_folder);

// The user style sheet of web views where OpenGL is drawn in software.
inline constexpr char kSoftwareGlStyles[] = "[data-layer-motion]{transition:none!important;animation:none!important}";

// Asks WebKit to paint on the CPU when OpenGL is drawn in software on this machine, unless the
// environment already chose, and answers whether it is. Call before any thread starts and before
// the first web process.
bool paint_on_cpu_when_gl_is_software();

}  // namespace shell::gtk
