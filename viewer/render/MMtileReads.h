// The reads of the frames a page of tiles shows, put first.
#pragma once

class CMMircList;
class CQyOriginalImage;

// While the series' files are open: the pending read of every tile's frame
// moved to the head of the reader's queue, and the tile marked for
// rendering.
void MMraiseTileReads(CQyOriginalImage *images, CMMircList *tiles);
