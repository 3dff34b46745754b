// The text information a tile carries (CMMtextInfoHolder, CIrc's choice of
// a pair): the tile only holds the pair, and what counts, copies and finds
// one is the configurations' own business, so it is defined here.
#include <new>
#include <string>

#include "viewer/model/MMrefCount.h"
#include "viewer/model/MMtexts.h"
#include "viewer/render/MMirc.h"
#include "viewer/textinfo/MMtextInfoConfig.h"

CMMtextInfoHolder::~CMMtextInfoHolder() {
  if (m_config) m_config->Release();
}

int32_t CMMtextInfoHolder::Release() { return MMreleaseRef(this, m_refCount); }

// The new pair is referenced before the old one is released, so that release cannot take the new
// one with it. Null drops the pair.
void CMMtextInfoHolder::SetConfig(CMMtextInfoConfigPair *config) {
  if (config == m_config) return;
  if (config) config->AddRef();
  if (m_config) m_config->Release();
  m_config = config;
}

// Gives the new holder its own pair and configuration objects instead of sharing these. Null means
// the holder could not be allocated; a holder without a pair means there was none to copy or the
// pair's allocation failed.
CMMtextInfoHolder *CMMtextInfoHolder::Copy() const {
  auto *h = new (std::nothrow) CMMtextInfoHolder;
  if (!h || !m_config) return h;
  const CMMtextInfoConfigPair *c = m_config;
  if (CMMtextInfoConfigPair *copy = new (std::nothrow) CMMtextInfoConfigPair) {
    copy->SetName(c->GetName());
    copy->m_predefined = c->m_predefined;
    for (int n : {1, 2}) {
      if (!c->GetConfig(n)) continue;
      CMMtextInfoConfig *config = new (std::nothrow) CMMtextInfoConfig(*c->GetConfig(n));
      copy->SetConfig(n, config);
      if (config) config->Release();
    }
    h->SetConfig(copy);
    // The holder took its own reference, so the creator's is given up here.
    copy->Release();
  }
  return h;
}

// An exact name wins, the default preset is the fallback, and with neither, or for the no-text
// name, the tile ends up without a pair.
void CIrc::SelectTextInfoConfig(const std::string &name) {
  CMMtextInfoConfigPair *chosen = nullptr;
  if (name != MMloadText(kMMstrNoTextInfo)) {
    const std::string fallback = MMloadText(kMMstrDefaultPreset);
    CMMtextInfoConfigPair *last = nullptr;
    CMMtextInfoConfigPairList *list = MMgetTextInfoConfigs();
    for (int i = 0; list && i < list->GetCount() && !chosen; ++i) {
      CMMtextInfoConfigPair *p = list->GetAt(i);
      if (p && p->GetName() == name) chosen = p;
      if (p && p->GetName() == fallback) last = p;
    }
    if (!chosen) chosen = last;
  }
  // Localizer settings are reset only on a change; choosing the same pair again keeps them.
  if (chosen != GetTextInfoConfig()) {
    SetTextInfoConfig(chosen);
    SetLocalizerSettings(nullptr);
  }
}
