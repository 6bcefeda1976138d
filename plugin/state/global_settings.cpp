/*
 * Defines the shared settings record, which starts with camera mode 0.
 */
#include "state/global_settings.h"

namespace solidar {

GlobalSettingsRecord GlobalSettings;

}  // namespace solidar
