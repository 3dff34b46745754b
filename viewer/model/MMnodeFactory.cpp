/*
 * Picks the class of a new tree node from the pending record's object type. NewNode builds study
 * nodes itself, takes other kinds from the creator table, and otherwise falls back to the base
 * factory.
 */
#include "viewer/model/MMnodeFactory.h"

#include <new>

#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/QyOriginalImage.h"

namespace {

struct CreatorSlot {
  int32_t kind;
  MMnodeCreator creator;
};
CreatorSlot g_creators[] = {
    {DB_Series, nullptr}, {DB_Text, nullptr}, {DB_Patient, nullptr}, {DB_Image, nullptr}};

MMnodeCreator *slotOf(int32_t kind) {
  for (CreatorSlot &slot : g_creators)
    if (slot.kind == kind) return &slot.creator;
  return nullptr;
}

}  // namespace

void MMsetNodeCreator(int32_t kind, MMnodeCreator creator) {
  if (MMnodeCreator *slot = slotOf(kind)) *slot = creator;
}

CMMnodeFactory::CMMnodeFactory() { MMregisterViewerNodeCreators(); }

SLnode *CMMnodeFactory::NewNode() {
  const int32_t kind = m_pendingRecord ? m_pendingRecord->objectType : -1;
  if (kind == DB_Study) return new (std::nothrow) CMMstudyNode;
  MMnodeCreator *slot = slotOf(kind);
  // A null from a registered creator goes back as it is; the base factory serves only an empty or
  // missing slot.
  if (slot && *slot) return (*slot)();
  return SLnodeFactory::NewNode();
}

int32_t MMgetSeriesDocTemplateId(SLnode *seriesNode) {
  if (!seriesNode) return MM_TEMPLATE_GREY;
  for (SLnode *n = seriesNode->FindFirstChildOfType(DB_Image); n;
       n = n->FindNextSiblingOfType(DB_Image)) {
    MMimageNodeLink *link = MMgetImageNodeLink(n);
    // Images with photometric 0 are passed over, so the answer can change once one is decoded.
    if (link && link->GetPhotometric()) return link->GetDocTemplateId();
  }
  return MM_TEMPLATE_GREY;
}
