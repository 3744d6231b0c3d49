#pragma once
// The GL headers for this build: OpenGL 3.3 core on the desktop, OpenGL ES 3.0 (WebGL2) in the
// browser. The renderer keeps to the calls both have.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#endif
