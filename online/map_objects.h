// Reader of the account service's map-object reply: each object of a positive type becomes a boxed, placed body.
#pragma once

#include "platform/web/xml_dom.h"

#include <memory>
#include <vector>

class CPhysEnv;

// Reads the root's OBJ children (X, Y, Z, DX, DY, DZ, HX, HY, HZ as numbers, TYPE as an integer) and appends
// a body for each object of a type above 0, at most WebClient::kMaxMapObjects; objects with a value that is
// not finite or beyond +-65536 are left out. Returns how many bodies it appended.
int readMapObjects(const platform::XmlNode& root, std::vector<std::unique_ptr<CPhysEnv>>& objects);
