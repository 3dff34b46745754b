#include "viewer/model/MMdoc.h"

IMPLEMENT_DYNCREATE(CMMdoc, CDocument)

// An empty map leaves the map macro's class alias unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CMMdoc, CDocument)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop
