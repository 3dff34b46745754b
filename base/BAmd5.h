// MD5 digest (RFC 1321) of bytes, files, standard streams or BAstreams.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <iosfwd>
#include <string>

struct BAstream;

class BAmd5 {
 public:
  BAmd5();
  // Digest of the whole rest of the file.
  explicit BAmd5(FILE *file);
  virtual ~BAmd5();

  // 32 upper-case hexadecimal digits; empty (with a message on standard
  // error) before finalize.
  virtual std::string hex_digest() const;
  virtual void init();
  // The stream variants read 1024-byte pieces until a read yields nothing.
  virtual void update(std::istream &in);
  virtual void update(BAstream *stream);
  virtual void update(FILE *file);
  // A null buffer or a length of 0 hashes nothing.
  virtual void update(const void *data, size_t length);
  virtual void finalize();
  // The 16-byte digest and 16, or null and 0 before finalize.
  virtual const uint8_t *raw_digest(size_t *length) const;

 private:
  void transform(const uint8_t block[64]);

  uint8_t finalized;
  uint8_t digest[16];
  uint32_t state[4];
  uint32_t count[2];  // bits hashed, low word first
  uint8_t buffer[64];
};
