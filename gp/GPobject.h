// Named engine objects: the handles callers hold, their registry, and the
// public operations, views and regions of interest built on them.
#pragma once

#include <cstdint>

#include "gp/GParray.h"  // statuses

// Object kinds.
enum : int32_t {
  GP_KIND_SEARCH = 1000,  // only the free-name search uses it
  GP_KIND_VECTOR = 1010,
  GP_KIND_ROI = 1040,
  GP_KIND_IMAGE = 1050,
  GP_KIND_SCALAR = 1060,
  GP_KIND_LITERAL = 1080
};

// Object flags.
enum : uint32_t { GP_UNALLOCATED = 1, GP_LITERAL = 2, GP_DERIVED = 4 };

struct GPobject {
  int32_t kind;
  uint32_t flags;
  int32_t childCount;
  int32_t derivedCounter;
  char* name;
  int32_t* selection;  // (first, last) pairs, 1-based, ended by a -1
  GParray* array;
  GPobject* parent;
};

struct GPnameNode {
  void* item;
  GPnameNode* left;
  GPnameNode* right;
};

typedef int (*GPcompareFn)(const void* item, const void* nodeItem);

extern GPnameNode* GPnameTree;
extern int32_t GPlastError;
extern int32_t GPnameCounter;
// Objects registered since start (names made or given alike): tests read it
// to see that a step registers nothing.
extern uint64_t GPregistrations;

// Registry and naming.
GPnameNode* GPtreeInsert(void* item, GPnameNode** root, GPcompareFn compare);
GPnameNode* GPtreeFind(const void* item, GPnameNode** root, GPcompareFn compare);
int GPtreeRemove(const void* item, GPnameNode** root, GPcompareFn compare);  // 1 found
int GPcompareNames(const void* a, const void* b);

GPobject* GPnewObject(int kind, const char* base);
GPobject* GPnewDerivedObject(GPobject* parent, const char* suffix);
GPobject* GPnewCopyObject(GPobject* obj);
int GPregisterObject(const char* name, int kind, GPobject** out);
GPobject* GPfindObject(const char* name, int kind);

// Allocation and data.
int GPallocObject(GPobject* obj, int size0, int size1, int size2, int frameCount,
                  int typeLetter, double value);
int GPattachFrameData(GPobject* obj, int n, void* buffer);
int GPfreeObjectData(GPobject* obj);
int GPfreeObject(GPobject* obj);

// Getters.
GParray* GPgetArray(GPobject* obj);
// As GPgetArray; *temporary tells whether the result is a new frame vector
// that the caller deletes (never its frames).
GParray* GPgetArrayEx(GPobject* obj, bool* temporary);
void* GPgetData(GPobject* obj);
void* GPgetFrameData(GPobject* obj, int n);
char GPgetElementType(GPobject* obj);
int GPgetDim(GPobject* obj, int n);
int GPgetWidth(GPobject* obj);
int GPgetHeight(GPobject* obj);
int GPgetDepth(GPobject* obj);
int GPgetSelectedFrameCount(GPobject* obj);
int GPgetFrameCount(GPobject* obj);
// Replaces the selection by the single pair (first, last).
void GPsetSelection(GPobject* obj, int first, int last);

// Object operations.
int GProtate(GPobject* angle, GPobject* source, GPobject* destination);
int GPmirrorHorizontal(GPobject* source, GPobject* destination);
int GPmirrorVertical(GPobject* source, GPobject* destination);
int GPlookupTable(GPobject* lut, GPobject* source, GPobject* destination);
int GPsubtract(GPobject* first, GPobject* second, GPobject* destination);
int GPfillConstant(GPobject* value, GPobject* destination);
int GPcopy(GPobject* source, GPobject* destination, int mode);
int GPextrema(GPobject* source, GPobject* minMax, GPobject* minCoordinates,
              GPobject* maxCoordinates, GPobject* mask);
// [N, sum x, sum x^2, ...] of the source's elements, as many as the
// destination holds (the frames' sums added into a plain destination). The
// sums are true: x and x^2 of integer elements exactly, the rest in double
// with each addition's error carried. A variance comes from a second pass,
// the sum of squares of the deviations from the mean; N sum x^2 - (sum x)^2
// of these rounded sums cancels and may even go below 0.
int GPmoments(GPobject* source, GPobject* destination);
int GPnewLiteral(GPobject** out, const char* text);

// Views and per-frame runs.
typedef int (*GPframeOperation)(GPobject*, GPobject*, GPobject*, GPobject*, GPobject*);
int GPsubImage(GPobject* upperLeft, GPobject* lowerRight, GPobject* source,
               GPobject* destination);
int GPforEachFrame(GPframeOperation operation, int count, GPobject** objects);
int GPmakeSubArray(GParray* dest, GParray* source, GParray* c1, GParray* c2);
int GPgetDimCount(GPobject* obj);

// Regions of interest.
int GProiFromMask(GPobject* mask, GPobject* roi);
GPobject* GPgetRoiPixels(GPobject* image, GPobject* roi);
int GProiResample(GPobject* source, GPobject* destination);
int GPextremaInRoi(GPobject* source, GPobject* minMax, GPobject* minCoordinates,
                   GPobject* maxCoordinates, GPobject* roi);
int GPmaskRuns1D(GParray* mask, GParray* region, int capacity, int* count);
int GPmaskRuns2D(GParray* mask, GParray* region, int capacity, int* count);
int GPsameRoiShape(GParray* array, GParray* region);
int GPisRoiSequence(GParray* array);
