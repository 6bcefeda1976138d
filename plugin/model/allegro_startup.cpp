/*
 * Installs Allegro without a system driver, then registers its PNG and JPEG readers.
 */
#include "model/allegro_startup.h"

#include <allegro.h>
#include <jpgalleg.h>
#include <loadpng.h>

#include <cerrno>
#include <cstdlib>

namespace solidar {

void StartAllegro() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    register_png_file_type();
    jpgalleg_init();
}

}  // namespace solidar
