// Reading the program's XML files (settings defaults, code pages): only a
// regular file is opened, and the document is fed to an Expat parser in
// chunks of 1024 bytes.
#pragma once

#include "base/BAstream.h"

struct XML_ParserStruct;

enum class BAxmlRead { Ok, ReadError, ParseError };

// A read stream over the regular file at path; null when there is none, or
// when it is a FIFO, device or folder (then *notRegular is set when given).
BAstream *BAxmlOpenFile(const char *path, bool *notRegular);
// Feeds the whole stream to the parser, the last chunk marked final; stops
// at a read error or when the parser reports an error (a handler may have
// stopped it).
BAxmlRead BAxmlFeed(XML_ParserStruct *parser, BAstream *stream);
