/*
 * Turns 32-bit pictures into PNGs and back through libpng. Both writers check their arguments,
 * make a Writer and point its output at a file or a vector; writeRgb then sends the picture a row
 * at a time. Reading uses libpng's simplified png_image interface instead, which needs no Writer
 * and reports failure by its return value.
 */
#include "platform/win/display/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};

// Writes the picture as 8-bit RGB through `png`, whose output is set up;
// false when libpng fails.
bool writeRgb(png_structp png, png_infop info, const uint8_t *pixels, int width, int height,
              size_t stride) {
  // Built before setjmp, since longjmp runs no destructors: a vector made after it would be
  // skipped on an error.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // libpng jumps back here when a later call fails, so setjmp must come before them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t *src = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      // Bytes 10, 20, 30, 0 (blue, green, red, unused) become 30, 20, 10.
      row[3 * x] = src[4 * x + 2];
      row[3 * x + 1] = src[4 * x + 1];
      row[3 * x + 2] = src[4 * x];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

// One libpng writer for the life of a call.
struct Writer {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  ~Writer() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  bool ready() const { return png && info; }
};

// The io pointer is the vector PngEncodeBgra registered; libpng calls this many times for one
// picture.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// With a null flush function libpng would fall back to its stdio one, which takes the io pointer
// for a FILE.
void flushNothing(png_structp) {}

}  // namespace

bool PngWriteBgra(const char *path, const uint8_t *pixels, int width, int height, size_t stride) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "wb"));
  if (!f) return false;
  Writer w;
  if (!w.ready()) return false;
  png_init_io(w.png, f.get());
  if (!writeRgb(w.png, w.info, pixels, width, height, stride)) return false;
  // Buffered bytes may fail only now, on a full disk say; FileCloser drops the result of fclose.
  return std::fflush(f.get()) == 0;
}

bool PngEncodeBgra(const uint8_t *pixels, int width, int height, size_t stride,
                   std::vector<uint8_t> &out) {
  out.clear();
  if (!pixels || width <= 0 || height <= 0) return false;
  Writer w;
  if (!w.ready()) return false;
  png_set_write_fn(w.png, &out, appendBytes, flushNothing);
  return writeRgb(w.png, w.info, pixels, width, height, stride);
}

bool PngReadBgra(const char *path, std::vector<uint8_t> &pixels, int &width, int &height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!path || !png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_BGRA;
  if (image.width == 0 || image.height == 0 || image.width > (1u << 15) ||
      image.height > (1u << 15)) {
    png_image_free(&image);
    return false;
  }
  pixels.assign(PNG_IMAGE_SIZE(image), 0);
  // Stride 0 means rows packed without padding: 3 by 2 pixels fill 24 bytes.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  for (size_t i = 3; i < pixels.size(); i += 4)
    pixels[i] = 0;  // the fourth byte is unused, as in surfaces
  return true;
}
