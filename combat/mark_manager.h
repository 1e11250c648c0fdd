// mMarkManager_t: the decal marks and blood splats left on the world. The frame ages them every frame;
// the marks themselves come with the decals, until then the call reaches an empty body.
#pragma once

class mMarkManager_t {
public:
    // Ages the marks and releases the dead ones.
    void update(float dt);
};
