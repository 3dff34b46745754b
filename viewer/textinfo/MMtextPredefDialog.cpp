#include "viewer/textinfo/MMtextPredefDialog.h"

#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextInfoManager.h"

namespace {
const char kTitleGap[] = "  ";
}

bool CMMtextInfoPredefChoices::Open(CMMtextInfoConfigPair *pair) {
  if (!pair || !pair->m_predefined) return false;
  CMMxmlConfig *config = MMgetTextInfoManager()->FindConfig(pair->GetName());
  if (!config) return false;
  m_config = config;
  showOrientations = config->showOrientation;
  showCalliper = config->showCalliper;
  showLocalizer = config->showLocalizer;
  m_entries.clear();
  m_hidden.clear();
  for (CMMxmlElement &e : config->elements) m_entries.push_back({&e, e.select != 0});
  return true;
}

bool CMMtextInfoPredefChoices::Confirm() {
  if (!m_config) return false;
  m_config->showOrientation = showOrientations != 0;
  m_config->showCalliper = showCalliper != 0;
  m_config->showLocalizer = showLocalizer != 0;
  for (const Entry &e : m_entries) e.element->select = e.marked ? 1 : 0;
  for (CMMxmlElement *e : m_hidden) e->select = 0;
  return MMgetTextInfoManager()->ApplyPredefined(*m_config) != FALSE;
}

std::string CMMtextInfoPredefChoices::GetTitleSuffix() const {
  return m_config ? kTitleGap + m_config->name : std::string();
}

bool CMMtextInfoPredefChoices::ShowsCalliperChoice() const {
  return m_config && m_config->HasCalliperBlock();
}

bool CMMtextInfoPredefChoices::ShowsLocalizerChoice() const {
  return m_config && m_config->HasLocalizerBlock();
}

const CMMxmlElement *CMMtextInfoPredefChoices::GetEntry(int i) const {
  return i >= 0 && i < GetEntryCount() ? m_entries[size_t(i)].element : nullptr;
}

bool CMMtextInfoPredefChoices::IsMarked(int i) const {
  return i >= 0 && i < GetEntryCount() && m_entries[size_t(i)].marked;
}

void CMMtextInfoPredefChoices::SetMarked(int i, bool marked) {
  if (i >= 0 && i < GetEntryCount()) m_entries[size_t(i)].marked = marked;
}

void CMMtextInfoPredefChoices::MarkAll(bool marked) {
  for (Entry &e : m_entries) e.marked = marked;
}

void CMMtextInfoPredefChoices::SetOnlySelected(bool on) {
  for (CMMxmlElement *e : m_hidden) m_entries.push_back({e, false});
  m_hidden.clear();
  if (!on) return;
  for (size_t i = m_entries.size(); i-- > 0;) {
    if (m_entries[i].marked) continue;
    m_hidden.push_back(m_entries[i].element);
    m_entries.erase(m_entries.begin() + long(i));
  }
}
