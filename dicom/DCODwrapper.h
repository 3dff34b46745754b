// Thin class layer over the dataset tree: one wrapper per kind of node whose
// operations forward to the library functions and return their statuses.
// Only the dataset wrapper owns anything (its dataset root); the others
// borrow nodes of a dataset and must not outlive it.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "dicom/DCODtree.h"

class DCODwrapper {
 public:
  explicit DCODwrapper(void *node = nullptr) : useCount(1), node(node) {}
  virtual ~DCODwrapper();
  virtual void *GetNode() const;
  virtual bool IsValid() const;
  // File offset the reader recorded for the wrapped node.
  int64_t GetFileOffset() const;

 protected:
  int32_t useCount;  // set to 1, otherwise unused
  void *node;
};

class DCODvalueWrapper : public DCODwrapper {
 public:
  explicit DCODvalueWrapper(DCvalue *value = nullptr) : DCODwrapper(value) {}
  ~DCODvalueWrapper() override;

  virtual DCODvalueWrapper *Attach(DCvalue *value);
  void *GetNode() const override;
  virtual int32_t SetInt(int32_t n);
  virtual int32_t SetDate(const char *text);
  virtual int32_t SetTime(const char *text);
  virtual int32_t SetText(const char *text);
  virtual int32_t SetDouble(double d);
  virtual int32_t SetBinary(const void *bytes, uint32_t size);
  virtual int32_t SetUS(const uint16_t *numbers, int32_t count);
  virtual int32_t SetUL(const uint32_t *numbers, int32_t count);
  virtual int32_t GetLong() const;
  // The value as text (GetString and GetText are the same).
  virtual const char *GetString() const;
  virtual const char *GetText() const;
  virtual double GetDouble() const;

 private:
  DCvalue *value() const { return static_cast<DCvalue *>(GetNode()); }
};

// A dataset root, element or item: getters search the tree below it depth
// first, putters find or create the element among its own children.
class DCODcontainerWrapper : public DCODwrapper {
 public:
  explicit DCODcontainerWrapper(void *container = nullptr) : DCODwrapper(container) {}
  ~DCODcontainerWrapper() override;

  void *GetNode() const override;
  virtual int32_t GetCount(uint32_t tag) const;
  virtual int32_t GetLong(uint32_t tag) const;
  virtual int32_t GetLongAt(uint32_t tag, int32_t n) const;
  virtual double GetDoubleAt(uint32_t tag, int32_t n) const;
  virtual double GetDouble(uint32_t tag) const;
  virtual const char *GetText(uint32_t tag) const;
  virtual const char *GetTextAt(uint32_t tag, int32_t n) const;
  virtual int64_t GetValueOffset(uint32_t tag) const;
  virtual uint32_t GetLength(uint32_t tag) const;
  virtual int32_t PutInt(uint32_t tag, int32_t n);
  virtual int32_t PutDate(uint32_t tag, const char *text);
  virtual int32_t PutTime(uint32_t tag, const char *text);
  virtual int32_t PutText(uint32_t tag, const char *text);
  virtual int32_t PutDouble(uint32_t tag, double d);
  virtual int32_t PutBinary(uint32_t tag, const void *bytes, uint32_t size);
  virtual int32_t PutUSArray(uint32_t tag, const uint16_t *numbers, int32_t count);
  virtual int32_t PutULArray(uint32_t tag, const uint32_t *numbers, int32_t count);
  virtual DCelement *NewElement(uint32_t tag);
  virtual DCelement *NewSequenceDelimiter();
  virtual DCelement *NewItem();
  virtual DCelement *NewItemDelimiter();
  // Searches after the given node (null: from the start); deep 1 walks into
  // items, 0 only the children.
  virtual DCelement *FindElement(void *after, uint32_t tag, int32_t deep) const;
  virtual int32_t PreparePixelData(int32_t copyFlag);
  virtual int32_t DumpIndented(int32_t indent, FILE *file) const;
};

class DCODelementWrapper : public DCODcontainerWrapper {
 public:
  explicit DCODelementWrapper(DCelement *element = nullptr) : DCODcontainerWrapper(element) {}
  ~DCODelementWrapper() override;

  virtual DCODelementWrapper *Attach(DCelement *element);
  void *GetNode() const override;
  // First value for a null cursor.
  virtual DCvalue *NextValue(DCvalue *cursor) const;
  // Writes the element again at its recorded file offset.
  virtual int32_t Rewrite(BAstream *stream);
};

// Owns one dataset root from Create (or construction with a root) until
// Delete, a further Create, or its destruction.
class DCODdataWrapper : public DCODcontainerWrapper {
 public:
  explicit DCODdataWrapper(DCdata *root = nullptr) : DCODcontainerWrapper(root) {}
  DCODdataWrapper(const DCODdataWrapper &) = delete;
  DCODdataWrapper &operator=(const DCODdataWrapper &) = delete;
  ~DCODdataWrapper() override;

  void *GetNode() const override;
  virtual int32_t Create();
  virtual void Delete();
  virtual int32_t SetFilePath(const char *path);
  virtual int32_t SetStream(BAstream *stream);
  virtual int32_t ReadStream();
  virtual int32_t ReadFile();
  virtual int32_t WriteStream();
  virtual int32_t WriteFile();
  // File Meta Information: version 0 and null texts are left out.
  virtual int32_t SetMeta(int32_t version, const char *sopClass, const char *sopInstance,
                          const char *transferSyntax, const char *implementationClass,
                          const char *implementationVersion, const char *sourceAETitle,
                          const char *privateCreator, const char *privateInformation);
  virtual int32_t PrepareMeta();
  virtual int32_t ApplyMeta();
  virtual int32_t Dump(FILE *file) const;

  DCdata *GetRoot() const { return static_cast<DCdata *>(GetNode()); }
};

// Geometry values of the overlay-plane merge.
class DCODsize {
 public:
  DCODsize() : width(0), height(0) {}
  DCODsize(int32_t width, int32_t height) : width(width), height(height) {}
  virtual ~DCODsize();
  int32_t width;
  int32_t height;
};

class DCODpoint {
 public:
  DCODpoint() : x(0), y(0) {}
  DCODpoint(int32_t x, int32_t y) : x(x), y(y) {}
  virtual ~DCODpoint();
  int32_t x;
  int32_t y;
};

struct DCODrect {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  DCODrect() = default;
  DCODrect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) : x0(x0), y0(y0), x1(x1), y1(y1) {}
  DCODrect(const DCODpoint &origin, const DCODsize &size);
  void Clear();
  DCODsize Size() const;
  DCODpoint Origin() const;
  // x: the overlap of the two x ranges; y: the span of both y ranges.
  // False, with this rectangle cleared, when either range is empty.
  bool Combine(const DCODrect &a, const DCODrect &b);
};
