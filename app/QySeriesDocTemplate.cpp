#include "app/QySeriesDocTemplate.h"

#include "app/QyWinDoc.h"

IMPLEMENT_DYNAMIC(CSeriesDocTemplate, CMultiDocTemplate)

CSeriesDocTemplate::CSeriesDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass,
                                       CRuntimeClass *pFrameClass, CRuntimeClass *pViewClass,
                                       UINT altMenuId)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass),
      m_nAltMenuId(static_cast<uint16_t>(altMenuId)) {}

void CSeriesDocTemplate::LoadTemplate() { CMultiDocTemplate::LoadTemplate(); }

void CSeriesDocTemplate::LoadAltMenu() {}

CDocTemplate::Confidence CSeriesDocTemplate::MatchSeries(CMMseriesNode *, CDocument *&rpDocMatch) {
  rpDocMatch = nullptr;
  return yesAttemptForeign;
}

CQyWinDoc *CSeriesDocTemplate::OpenSeriesInFrame(CMMseriesNode *, BOOL) { return nullptr; }

void CSeriesDocTemplate::CloseAllDocuments(BOOL bEndSession) {
  CMultiDocTemplate::CloseAllDocuments(bEndSession);
}

CQyWinDoc *CSeriesDocTemplate::OpenSeriesDocument(CMMseriesNode *) { return nullptr; }
