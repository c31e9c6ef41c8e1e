// The module exports that both modules answer alike.
#include <obs-module.h>

MODULE_EXPORT void obs_module_set_pointer(obs_module_t* /*module*/) {
  // Neither module looks itself up through libobs, so the handle is not kept.
}

MODULE_EXPORT uint32_t obs_module_ver(void) { return LIBOBS_API_VER; }
