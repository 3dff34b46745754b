/*
 * Checks the MD5 digest class and the base64 functions against known values and against each
 * other. A BAmd5 object takes its data through update, must be finalized before a digest can be
 * read, and starts afresh with init. The same bytes are fed whole, in pieces, from a FILE, from a
 * BAstream and from a standard stream, and the digests must agree. Base64 text is encoded and
 * decoded back, then broken input is tried.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "base/BAbase64.h"
#include "base/BAmd5.h"
#include "base/BAstream.h"

namespace {

// The reference for the other ways of feeding data. It passes the size, so zero bytes inside the
// string are hashed too.
std::string md5Of(const std::string &data) {
  BAmd5 m;
  m.update(data.data(), data.size());
  m.finalize();
  return m.hex_digest();
}

// RFC 1321 test suite, upper case, plus lengths around the 56- and 64-byte
// padding boundaries (checked against md5sum).
TEST(BAmd5, KnownDigests) {
  // Padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 fills a single block, 56 spills
  // into a second, and 64 is followed by a block of padding alone.
  struct {
    std::string in;
    const char *hex;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {std::string(55, 'x'), "04364420E25C512FD958A70738AA8F72"},
      {std::string(56, 'x'), "668A72D5BA17F08E62DABCAFAD6DB14B"},
      {std::string(64, 'x'), "C1BB4F81D892B2D57947682AEB252456"},
  };
  for (const auto &c : cases) EXPECT_EQ(md5Of(c.in), c.hex) << c.in.size() << " bytes";
}

TEST(BAmd5, FinalizeTwiceAndPiecewise) {
  BAmd5 m;
  // Before finalize there is no digest: the raw form is null, the text form empty with a message
  // on stderr.
  EXPECT_EQ(m.raw_digest(nullptr), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.hex_digest(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BAmd5::hex_digest:  Can't get digest if you haven't finalized the digest!\n");

  m.finalize();
  std::string first = m.hex_digest();
  m.finalize();
  EXPECT_EQ(m.hex_digest(), first);
  EXPECT_EQ(first, "D41D8CD98F00B204E9800998ECF8427E");
  size_t len = 0;
  const uint8_t *raw = m.raw_digest(&len);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(raw[0], 0xD4);

  // Updates split at every odd place give the digest of the whole.
  std::string data(3000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 31 + 7);
  BAmd5 pieces;
  // The steps run 1, 3, 7, 15 and so on, so pieces start at 0, 1, 4, 11, 26. The last starts at
  // 2036 and is cut from 2047 to the 964 bytes left.
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 2 + 1)
    pieces.update(data.data() + at, std::min(step, data.size() - at));
  pieces.finalize();
  EXPECT_EQ(pieces.hex_digest(), md5Of(data));

  // Empty pieces, even without a buffer, hash as nothing.
  BAmd5 empty;
  empty.update(nullptr, 0);
  empty.update("", 0);
  empty.update(nullptr, 5);  // a length without bytes is ignored
  empty.finalize();
  EXPECT_EQ(empty.hex_digest(), "D41D8CD98F00B204E9800998ECF8427E");

  // init starts over.
  pieces.init();
  pieces.update("abc", 3);
  pieces.finalize();
  EXPECT_EQ(pieces.hex_digest(), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(BAmd5, FileStreamAndStandardStream) {
  std::string data(5000, '\0');
  // A period of 251 does not line up with power-of-two buffers, so a block repeated or swapped
  // would alter the digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i % 251);
  std::string expected = md5Of(data);

  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(data.data(), 1, data.size(), f);
  rewind(f);
  // This constructor reads the file and finalizes by itself; a digest is ready at once.
  BAmd5 fromFile(f);
  EXPECT_EQ(fromFile.hex_digest(), expected);

  // The file was read to its end above, so without this the stream would have nothing to hash.
  rewind(f);
  BAstream *s = BAstreamFromFile(f);
  ASSERT_NE(s, nullptr);
  BAmd5 fromStream;
  fromStream.update(s);
  fromStream.finalize();
  EXPECT_EQ(fromStream.hex_digest(), expected);
  s->close(s);

  std::istringstream in(data);
  BAmd5 fromStd;
  fromStd.update(in);
  fromStd.finalize();
  EXPECT_EQ(fromStd.hex_digest(), expected);
}

struct Freer {
  void operator()(void *p) const { free(p); }
};

TEST(BAbase64, RoundTripsAndPadding) {
  struct {
    std::string in;
    const char *out;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="},
  };
  for (const auto &c : cases) {
    // The preset 99 exposes a call that fails to set the length, above all for empty input.
    size_t n = 99;
    char *enc = BAbase64Encode((const unsigned char *)c.in.data(), c.in.size(), &n);
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc, c.out);
    EXPECT_EQ(n, strlen(c.out));
    size_t m = 99;
    unsigned char *dec = BAbase64Decode(enc, n, &m);
    ASSERT_NE(dec, nullptr);
    // Compared by length, since decoded data may hold zero bytes.
    EXPECT_EQ(std::string((char *)dec, m), c.in);
    free(enc);
    free(dec);
  }
}

TEST(BAbase64, DecodeErrorsAndStrayCharacters) {
  size_t n = 7;
  // Five characters are no whole number of four-character groups, so nothing is decoded and the
  // length is cleared.
  EXPECT_EQ(BAbase64Decode("Zm9vY", 5, &n), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(BAbase64Decode("Zm9", 3, &n), nullptr);

  // Bytes outside the alphabet (high bytes included) decode as zero bits.
  unsigned char *dec = BAbase64Decode("Zm\xff\x80", 4, &n);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(dec[0], 'f');
  EXPECT_EQ(dec[1], 0x60);
  EXPECT_EQ(dec[2], 0);
  free(dec);

  // Padding stops the decoding even before the last group.
  dec = BAbase64Decode("Zg==Zm9v", 8, &n);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(n, 1u);
  free(dec);
}

}  // namespace
