// Codec fixtures: frames listed in a manifest beside the reference pixels of
// an independent decoder (see tests/data/imagefile/make_fixtures.py).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imagefile/CodecImage.h"

struct FrameCase {
  std::string frame, ref, kind;
  int width = 0, height = 0, samples = 0, bitsAllocated = 0, bitsStored = 0, photometric = 0, pixelRep = 0;
};

std::vector<FrameCase> readManifest(const std::string &dir);
std::vector<uint8_t> readFile(const std::string &path);
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
// Decodes one frame file with the codec its kind names; the pixels come back
// with interleaved samples. Returns the codec status.
int32_t decodeFrame(const FrameCase &c, const std::string &dir, std::vector<uint8_t> &pixels,
                    CodecImageDescriptor *result = nullptr);
// Largest absolute sample difference (by the case's bytes per sample); -1
// when the sizes differ.
int64_t maxDifference(const FrameCase &c, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);
std::string fixtureDir();
// Compresses the pixels into a new file at path with our codec of kind "ls"
// (lossless) or "jpeg"; the codec's status, -1 when the file cannot be made.
int32_t compressTo(const std::string &path, const char *kind, int width, int height, int samples,
                   int bitsAllocated, int bitsStored, int photometric, const std::vector<uint8_t> &pixels,
                   int quality);
// Runs a shell command line; true when it exits with 0.
bool run(const std::string &command);
bool haveTool(const char *name);
