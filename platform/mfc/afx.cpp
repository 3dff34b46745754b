/*
 * Keeps one process-wide list of run-time class records and uses it to find classes and create
 * objects by name. Records come in through AfxClassInit, FromName searches them under the same
 * lock, and CreateObject then calls the factory of the record it found. IsDerivedFrom needs no
 * list, since it follows base pointers from record to record. The exception half copies message
 * text into caller buffers and throws heap objects by pointer.
 */
#include "platform/mfc/afx.h"

#include <cstring>
#include <mutex>
#include <vector>

// The null base pointer here is what ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};
CRuntimeClass *CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

namespace {

struct Registry {
  std::mutex lock;
  std::vector<const CRuntimeClass *> classes;
};

// The registry is never deleted, so it stays usable while other static objects are being
// destroyed.
Registry &registry() {
  static auto *r = new Registry();  // built on first use, whatever initialises first
  return *r;
}

}  // namespace

void AfxClassInit(const CRuntimeClass *newClass) {
  if (!newClass) return;
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const CRuntimeClass *c : r.classes)
    if (c == newClass) return;
  r.classes.push_back(newClass);
}

CObject *CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

// A class counts as derived from itself; a null base gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *base) const {
  for (const CRuntimeClass *c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

void AfxInitLibraryClasses();  // the library's own classes (afxgdi.cpp)

CRuntimeClass *CRuntimeClass::FromName(LPCSTR className) {
  if (!className) return nullptr;
  // Must run before the lock is taken: AfxClassInit locks the same non-recursive mutex, so
  // registering a class while holding it would deadlock.
  AfxInitLibraryClasses();
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (const CRuntimeClass *c : r.classes)
    if (std::strcmp(c->m_lpszClassName, className) == 0) return const_cast<CRuntimeClass *>(c);
  return nullptr;
}

CObject *CRuntimeClass::CreateObject(LPCSTR className) {
  const CRuntimeClass *c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

// --- exceptions ------------------------------------------------------------

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)

void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPSTR error, UINT maxError, UINT *helpContext) const {
  if (helpContext) *helpContext = 0;
  if (error && maxError) *error = '\0';
  return FALSE;
}

BOOL CSimpleException::GetErrorMessage(LPSTR error, UINT maxError, UINT *helpContext) const {
  if (helpContext) *helpContext = 0;
  LPCSTR text = Message();
  if (!error || maxError == 0 || !text) return FALSE;
  // strncpy adds no terminator when the text fills the space, hence the explicit one. With
  // maxError 4, "Out of memory." becomes "Out".
  std::strncpy(error, text, maxError - 1);
  error[maxError - 1] = '\0';
  return TRUE;
}

void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
