// A viewer child frame of another class than the series frame: it holds no
// patients and no studies.
#pragma once

#include "viewer/views/MMchildWnd.h"

namespace support {

class PlainFrame : public CMMchildWnd {
 public:
  void GetPatientNodes(CPtrList &list) override { list.RemoveAll(); }
  void GetStudyNodes(CPtrList &list) override { list.RemoveAll(); }
};

}  // namespace support
