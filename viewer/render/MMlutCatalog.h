// The pseudo-colour LUT catalogue: "lut.ini" lists the tables (index n >= 1
// of a tile is entry n - 1 here; 0 is plain grey), each a text file of up
// to 256 colours loaded when first needed. Read once per run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

// Colours a table holds at most.
constexpr int32_t kMMlutMaxColours = 256;
// Tables "lut.ini" may list; more refuses the catalogue.
constexpr int32_t kMMlutMaxTables = 1000;

struct MMlutEntry {
  std::string name;  // at most 127 characters
  std::string file;  // the colour file's full path
  bool loaded = false;
  int32_t count = 0;             // colours held once loaded
  float values[2] = {0, 0};      // from the companion ".val" file
  std::vector<RGBQUAD> colours;  // blue, green, red, 0
};

bool MMloadLutCatalog(void);
// A configuration file of the sibling installation (machine root, App
// Paths "Path"): its etc folder, then its config folder.
bool MMfindSiblingConfigFile(std::string &path, const char *name);
// Loads entry index's colours; false (no colours) for a file that is
// missing, malformed, or announces no colours or more than 256.
bool MMloadLutColours(int index);
void MMfreeLutCatalog(void);
// Forgets the catalogue, its read flag and the sibling folders (tests: a new run).
void MMresetLutCatalog(void);

class CMMlutCatalog {
 public:
  int GetCount() const;
  std::string GetName(int i) const;
  // Entry i with its colours; null out of range or without colours.
  const MMlutEntry *GetLut(int i) const;
  int GetCurrent() const;
  void SetCurrent(int i) const;
};

extern const CMMlutCatalog MMlutCatalog;
