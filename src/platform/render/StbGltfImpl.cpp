// The browser build's copy of the tinygltf and stb implementations (the desktop links Debian's
// libtinygltf and libstb).
#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <tiny_gltf.h>
