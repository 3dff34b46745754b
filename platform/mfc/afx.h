// The class library's object base: CObject with run-time class records
// (DECLARE_DYNAMIC / DECLARE_DYNCREATE and their IMPLEMENT_ twins, IsKindOf,
// creation by name) and the exceptions the library throws (as pointers, to
// be caught as CException* and released with Delete).
//
// Creation by name: a class is found once it is registered. IMPLEMENT_
// macros register their class when its object file is linked; since static
// libraries drop object files nothing refers to, a library whose classes are
// created by name registers them from its init function with AfxClassInit.
// The registry is built on first use, so the order of static initialisation
// does not matter.
#pragma once

#include "platform/mfc/afxstr.h"
#include "platform/win/types.h"

#ifndef QY_POSITION_DEFINED
#define QY_POSITION_DEFINED
struct __POSITION {};
typedef __POSITION *POSITION;
#endif

class CObject;
class CArchive;
class CDumpContext;

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject *(*m_pfnCreateObject)();  // null: not creatable
  const CRuntimeClass *m_pBaseClass;

  // A new object of the class, or null when it cannot be created by name.
  CObject *CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass *base) const;
  // A registered class by name (exact spelling); null when none.
  static CRuntimeClass *FromName(LPCSTR className);
  static CObject *CreateObject(LPCSTR className);
};

// Registers a class for creation by name (idempotent).
void AfxClassInit(const CRuntimeClass *newClass);

struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(const CRuntimeClass *newClass) { AfxClassInit(newClass); }
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass *>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)             \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject *CreateObject();

#define QY_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, create)                     \
  const CRuntimeClass class_name::class##class_name = {                                    \
      #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, create,                   \
      RUNTIME_CLASS(base_class_name)};                                                     \
  CRuntimeClass *class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); } \
  static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  QY_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject *class_name::CreateObject() { return new class_name; } \
  QY_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual CRuntimeClass *GetRuntimeClass() const;
  virtual ~CObject() = default;
  BOOL IsKindOf(const CRuntimeClass *cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
  virtual void Serialize(CArchive &) {}
  virtual void AssertValid() const {}
  virtual void Dump(CDumpContext &) const {}

 protected:
  CObject() = default;

 private:
  CObject(const CObject &) = delete;
  CObject &operator=(const CObject &) = delete;
};

// The object when it is of the class (run-time class check), else null.
inline CObject *AfxDynamicDownCast(const CRuntimeClass *cls, CObject *object) {
  return object && object->IsKindOf(cls) ? object : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) \
  static_cast<class_name *>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), object))

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  // Frees a thrown exception (those made to be thrown delete themselves).
  void Delete();
  // The exception's message, cut to the buffer; FALSE when it has none.
  virtual BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT *helpContext = nullptr) const;

 protected:
  BOOL m_bAutoDelete;
};

class CSimpleException : public CException {
  DECLARE_DYNAMIC(CSimpleException)
 public:
  BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT *helpContext = nullptr) const override;

 protected:
  virtual LPCSTR Message() const { return nullptr; }
};

class CMemoryException : public CSimpleException {
  DECLARE_DYNAMIC(CMemoryException)
 protected:
  LPCSTR Message() const override { return "Out of memory."; }
};

class CResourceException : public CSimpleException {
  DECLARE_DYNAMIC(CResourceException)
 protected:
  LPCSTR Message() const override { return "A required resource was unavailable."; }
};

class CInvalidArgException : public CSimpleException {
  DECLARE_DYNAMIC(CInvalidArgException)
 protected:
  LPCSTR Message() const override { return "Invalid argument."; }
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowInvalidArgException();
