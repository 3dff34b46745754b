/*
 * Opens an XML file as a stream and pumps a stream through an Expat parser until it ends or fails.
 */
#include "base/BAxmlFile.h"

#include <cstdio>
#include <expat.h>
#include <unistd.h>

#include "platform/win/kernel/regularfile.h"

BAstream *BAxmlOpenFile(const char *path, bool *notRegular) {
  kernel::RegularFileStatus status;
  int fd = kernel::OpenRegularFile(path, &status);
  if (notRegular) *notRegular = status == kernel::RegularFileStatus::NotRegular;
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "r");
  if (!f) {
    // fdopen takes over the descriptor only when it succeeds, so here it must still be closed.
    close(fd);
    return nullptr;
  }
  BAstream *s = BAstreamFromFile(f);
  if (!s) std::fclose(f);
  return s;
}

BAxmlRead BAxmlFeed(XML_ParserStruct *parser, BAstream *stream) {
  char buf[1024];
  for (;;) {
    // At the end n may be 0; the empty final chunk still lets Expat report an unfinished document.
    size_t n = stream->read(buf, 1, sizeof buf, stream);
    if (stream->error(stream)) return BAxmlRead::ReadError;
    // A stream that delivers nothing more counts as ended.
    bool final = stream->eof(stream) != 0 || n == 0;
    if (XML_Parse(parser, buf, static_cast<int>(n), final) == XML_STATUS_ERROR)
      return BAxmlRead::ParseError;
    if (final) return BAxmlRead::Ok;
  }
}
