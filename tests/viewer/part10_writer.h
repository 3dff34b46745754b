// A small writer of explicit VR little endian DICOM files for the oracle
// tests: elements appended in tag order, sequences of one item.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Explicit VR little endian elements, appended in tag order.
class Part10 {
 public:
  void str(uint16_t g, uint16_t e, const char *vr, std::string v) {
    if (v.size() % 2) v += (std::string(vr) == "UI" ? '\0' : ' ');
    head(g, e, vr, uint32_t(v.size()));
    bytes_ += v;
  }
  void us(uint16_t g, uint16_t e, std::vector<uint16_t> v, const char *vr = "US") {
    head(g, e, vr, uint32_t(v.size() * 2));
    for (uint16_t x : v) le16(x);
  }
  void ow(uint16_t g, uint16_t e, const std::vector<uint16_t> &v) {
    head(g, e, "OW", uint32_t(v.size() * 2));
    for (uint16_t x : v) le16(x);
  }
  void sl(uint16_t g, uint16_t e, const std::vector<int32_t> &v) {
    head(g, e, "SL", uint32_t(v.size() * 4));
    for (int32_t x : v) le32(uint32_t(x));
  }
  // A sequence of one item holding the other's elements.
  void sequence(uint16_t g, uint16_t e, const Part10 &item) {
    head(g, e, "SQ", uint32_t(item.bytes_.size() + 8));
    le16(0xFFFE);
    le16(0xE000);
    le32(uint32_t(item.bytes_.size()));
    bytes_ += item.bytes_;
  }
  const std::string &bytes() const { return bytes_; }

 private:
  void le16(uint16_t v) { bytes_ += char(v & 0xFF), bytes_ += char(v >> 8); }
  void le32(uint32_t v) { le16(uint16_t(v)), le16(uint16_t(v >> 16)); }
  void head(uint16_t g, uint16_t e, const char *vr, uint32_t length) {
    le16(g);
    le16(e);
    bytes_ += vr;
    const std::string v(vr);
    if (v == "OB" || v == "OW" || v == "SQ" || v == "UN") {
      le16(0);
      le32(length);
    } else {
      le16(uint16_t(length));
    }
  }
  std::string bytes_;
};

// Writes a Part 10 file: preamble, "DICM", the meta group (transfer syntax
// explicit VR little endian) and the dataset.
inline void writePart10(const std::string &path, const char *sopClass, const char *sopInstance,
                        const Part10 &dataset) {
  Part10 meta;
  meta.str(0x0002, 0x0001, "OB", std::string("\0\1", 2));
  meta.str(0x0002, 0x0002, "UI", sopClass);
  meta.str(0x0002, 0x0003, "UI", sopInstance);
  meta.str(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
  Part10 group;
  const uint32_t len = uint32_t(meta.bytes().size());
  group.str(0x0002, 0x0000, "UL",
            std::string{char(len), char(len >> 8), char(len >> 16), char(len >> 24)});
  std::ofstream f(path, std::ios::binary);
  f << std::string(128, '\0') << "DICM" << group.bytes() << meta.bytes() << dataset.bytes();
}

}  // namespace
