// Mapping through a lookup table while resizing: the step that turns the
// stored pixels of a tile into display values, and the lookup with an
// offset without resizing.
#pragma once

#include <cstdint>

class GParray;
struct GPdataNode;
struct GPobject;

// lut, source and destination are required; upperLeft with lowerRight (a
// source rectangle) or with size (a window of the zoomed image of that size)
// select the windowed form. mode as for GPreSize; offset is added to every
// value before the look-up.
int GPreSizeLut(GPobject* lut, GPobject* source, GPobject* destination, GPobject* upperLeft,
                GPobject* lowerRight, GPobject* size, int mode, int offset);
int GPlookupTableWithOffset(GPobject* source, GPobject* lut, GPobject* destination, int offset);

// "lookupTableOffset" over the two arrays and a one-element offset array
// owned by the graph.
GPdataNode* GPmakeLookupTableOffsetNode(GParray* source, GParray* lut, int32_t offset);
