// Public resizing operations on objects: plain resize with any interpolation
// mode, the windowed nearest-neighbour resize, volumes by two passes over
// slices, and the slice extractor.
#pragma once

struct GPobject;

int GPreSize(GPobject* source, GPobject* destination, GPobject* upperLeft,
             GPobject* lowerRight, GPobject* size, int mode);
int GPreSizeVolume(GPobject* source, GPobject* destination, int mode);
// Views of slices first..last (1-based; 0 and 0 for all) along a dimension
// (1-based) become the destination's frames.
int GPslices(GPobject* source, GPobject* destination, int dimension, int first, int last);
