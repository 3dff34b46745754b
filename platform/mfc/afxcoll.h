// The class library's non-template collections, each an instance of the
// templates in afxtempl.h with the element and argument types the class
// library gives it: lists of strings, objects and pointers, arrays of
// pointers and strings, and maps keyed by strings. Iteration uses opaque
// positions, as callers written against the class library expect.
#pragma once

#include "platform/mfc/afxtempl.h"

class CStringList : public CList<CString, LPCTSTR> {
  DECLARE_DYNAMIC(CStringList)
 public:
  explicit CStringList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

class CObList : public CList<CObject *, CObject *> {
  DECLARE_DYNAMIC(CObList)
 public:
  explicit CObList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

class CPtrList : public CList<void *, void *> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  explicit CPtrList(INT_PTR blockSize = 10) : CList(blockSize) {}
};

class CPtrArray : public CArray<void *, void *> {
  DECLARE_DYNAMIC(CPtrArray)
};

class CStringArray : public CArray<CString, LPCTSTR> {
  DECLARE_DYNAMIC(CStringArray)
};

class CMapStringToPtr : public CMap<CString, LPCTSTR, void *, void *> {
  DECLARE_DYNAMIC(CMapStringToPtr)
 public:
  explicit CMapStringToPtr(INT_PTR blockSize = 10) : CMap(blockSize) {}
};

class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
  DECLARE_DYNAMIC(CMapStringToString)
 public:
  explicit CMapStringToString(INT_PTR blockSize = 10) : CMap(blockSize) {}
};

class CMapStringToOb : public CMap<CString, LPCTSTR, CObject *, CObject *> {
  DECLARE_DYNAMIC(CMapStringToOb)
 public:
  explicit CMapStringToOb(INT_PTR blockSize = 10) : CMap(blockSize) {}
};
