#pragma once

#include <cstdint>

#include "model/g3d_object.h"

namespace solidar {

// The vertices a render reads: every one, or while the simplified mesh is shown only those
// its corners name, so that a small character costs its fewer vertices too.
struct ShownVertices {
    const int32_t *numbers;  // null: all of them, in order
    int32_t count;

    int32_t operator[](int32_t i) const { return numbers ? numbers[i] : i; }
};

inline ShownVertices VerticesShown(const G3DObject &model) {
    if (model.simplifiedShown && model.simplifiedVertexCount > 0)
        return ShownVertices{model.simplifiedVertices.get(), model.simplifiedVertexCount};
    return ShownVertices{nullptr, model.vertexCount};
}

}  // namespace solidar
