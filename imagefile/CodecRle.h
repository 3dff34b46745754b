// RLE codec over a codec image record, done here without a codec library.
// Both functions return 0 on success or a CODEC_ERR_* status (CodecImage.h).
#pragma once

#include <stdint.h>

#include "imagefile/CodecImage.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t CodecRleDecode(CodecImage *img);
int32_t CodecRleEncode(CodecImage *img);

#ifdef __cplusplus
}
#endif
