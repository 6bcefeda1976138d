/*
 * Defines the process-wide record of settings with its default values.
 */
#include "script/global_settings.h"

namespace solidar {

GlobalSettingsRecord GlobalSettings;

}  // namespace solidar
