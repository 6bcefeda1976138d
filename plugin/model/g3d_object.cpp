// Placeholder until the model lands.
#include "model/g3d_object.h"

namespace solidar {

char errorMessage[256];

G3DObject::G3DObject() {}
G3DObject::~G3DObject() {}

}  // namespace solidar
