// Once per drawn frame: every 3-D character follows its engine character and, when
// anything visible changed, is rendered into a fresh dynamic sprite.
#pragma once

namespace solidar {

// Does nothing before the first room entry has made the render targets.
void UpdateFrame();

}  // namespace solidar
