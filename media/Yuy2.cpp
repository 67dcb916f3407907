/*
 * Loads the built-in unpackYuy2 pixel shader once, then runs it for each picture drawn.
 */
#include "media/Yuy2.h"

#include "media/ShaderList.h"

namespace Media {

Yuy2Unpack::Yuy2Unpack() {
    shader.loadFromMemory(Shader::builtinShader("unpackYuy2"));
}

void Yuy2Unpack::draw(RenderBuffer& target, ResourceBuffer& packed) {
    shader.drawToRenderBuffer(target, packed);
}

} // namespace Media
