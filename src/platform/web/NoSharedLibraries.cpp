// A page loads no shared libraries: every dlopen fails cleanly, as on a
// system without the library, instead of stopping the page (emscripten's
// own dlopen aborts unless the module was linked for dynamic loading).
// Code that loads an optional library (the desktop's sound-card quieting)
// then goes on without it. The link sends every dlopen call here
// (--wrap=dlopen, see WebBuild.cmake).
extern "C" void* __wrap_dlopen(const char*, int) {
  return nullptr;
}
