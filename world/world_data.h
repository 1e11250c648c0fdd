// WorldData: the world's share of Engine's fields (map name, GL capability, free bodies); data only.
#pragma once

#include <memory>
#include <vector>

class CPhysEnv;

struct WorldData {
    char mapName[100] = {};
    bool multitextureAvailable = false; // two texture units for the world (else two passes)
    // Free bodies: vehicles the controls drop and the service's map objects; the list owns them.
    std::vector<std::unique_ptr<CPhysEnv>> physicsObjects;
};
