// The viewer's document base: one document per series window. Views, child
// frames and nodes name it instead of the application's series document,
// which derives from it and keeps the series state.
#pragma once

#include "platform/mfc/afxwin.h"

class CMMdoc : public CDocument {
  DECLARE_DYNCREATE(CMMdoc)
 public:
  CMMdoc() = default;
  ~CMMdoc() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
