// The glTF loader's and image decoder's implementations for the browser
// build. The desktop links Debian's libtinygltf, a native shared library that
// carries them; in the page they are compiled here, once, from the same
// headers (copied into the web prefix by scripts/web.sh).
#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <tiny_gltf.h>
