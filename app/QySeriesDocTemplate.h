// The viewer's document templates: a series opens by its series node, not
// by a path. The application registers three (129 grey-scale, 130 with the
// alternate menu 129, 131 the empty window waiting for pixels, no view);
// the series node asks for a document when its first frame has been read,
// and the best template makes it in the frame the node already holds.
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxwin.h"

class CMMseriesNode;
class CQyWinDoc;
class SLnode;

// What a template asks of the child frame a series waits in (tests fake
// it; the application's series child frame is bound as it stands).
class CQySeriesFrameBinding {
 public:
  virtual ~CQySeriesFrameBinding() = default;
  // Loads the template's icon, makes the template's view for doc (none
  // without view class) and sets the small icon. FALSE when it failed.
  virtual BOOL BindDocument(CDocument *doc, CDocTemplate *docTemplate) = 0;
};

class CSeriesDocTemplate : public CMultiDocTemplate {
  DECLARE_DYNAMIC(CSeriesDocTemplate)
 public:
  // The three templates' resource ids (each also names the menu,
  // accelerators and icon).
  enum : UINT { kGreyScale = 129, kAlternate = 130, kEmptySeries = 131 };

  // altMenuId (0: none) names a menu and accelerators that replace the
  // template's own, loaded at once and again by LoadTemplate.
  CSeriesDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                     CRuntimeClass *pViewClass, UINT altMenuId = 0);

  // The platform's load, the alternate menu, then the commands this system
  // does not offer pruned from the shared menu.
  void LoadTemplate() override;
  // Replaces the shared menu and accelerators by those of m_nAltMenuId,
  // each when it loads.
  void LoadAltMenu();
  // 5 with the document already showing the node, 4 when the node prefers
  // this template, else 3; never less.
  Confidence MatchSeries(CMMseriesNode *node, CDocument *&rpDocMatch);
  // A new document in the frame the node holds, loaded with the series;
  // null (after the prompt the step calls for) when it failed.
  CQyWinDoc *OpenSeriesInFrame(CMMseriesNode *node, BOOL bMakeVisible = TRUE);
  // The main frame knows it is closing all documents meanwhile.
  void CloseAllDocuments(BOOL bEndSession) override;

  // The series template of app that matches node best (the first of equal
  // ones; one with the node's document ends the walk); null without one.
  static CSeriesDocTemplate *ChooseTemplate(CWinApp *app, CMMseriesNode *node);
  // The best registered series template's document for node; null (after
  // AFX_IDP_FAILED_TO_OPEN_DOC when no template fits) when none opened.
  static CQyWinDoc *OpenSeriesDocument(CMMseriesNode *node);

  uint16_t m_nAltMenuId = 0;
};

// Other classes for the series windows (null: the application's child
// frame and view); set before start-up registers the templates.
void QySetSeriesWindowClasses(CRuntimeClass *frameClass, CRuntimeClass *viewClass);
// Registers 129, 130 (alternate menu 129) and 131 (no view) with app, in
// that order.
void QyRegisterSeriesTemplates(CWinApp *app);
