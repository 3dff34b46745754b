// Synchronisation between viewer windows. A change made in one view
// (window/level, zoom and pan, the image or page shown, text information,
// interpolation, a cine command) is carried by a short-lived synchroniser of
// one of seven kinds: the source view's factory makes it
// (CMMviewMosaic::CreateSynchro), the caller gives it its value and runs
// Execute, which applies it to the active views of the MDI child frames that
// share the source's series, study or patient (or to all of them).
//
//   std::unique_ptr<CSynchroBase> s(view->CreateSynchro(
//       CSynchroBase::RegisterKind(kSynchroKindWL), kSynchroFamilyLevel));
//   if (auto *wl = dynamic_cast<CSynchroWL *>(s.get())) {
//     wl->SetWindowLevel(state);  // referenced: keep it alive until Execute ends
//     wl->Execute();
//   }
//
// Ownership: a synchroniser belongs to its creator; Execute deletes nothing.
// A running flag makes a synchroniser executed during another broadcast (a
// target reacting by broadcasting itself) do nothing, so nothing ping-pongs.
// The process-wide switches and scopes live here. UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afx.h"
#include "viewer/interact/MMcmdUI.h"

class CIrc;
class CMMlutCorrection;
class CMMtextInfoConfigPair;
class CMMview;
class CMMwindowLevel;

// Scope families: the values "Mosaic", "Cine" and "Level" under "Synchro".
enum : int32_t { kSynchroFamilyMosaic = 0, kSynchroFamilyCine = 1, kSynchroFamilyLevel = 2 };
// Scopes: which views follow.
enum : int32_t {
  kSynchroScopeOff = 0,
  kSynchroScopeSeries = 1,   // the same image object
  kSynchroScopeStudy = 2,    // the same study node
  kSynchroScopePatient = 3,  // the same patient node
  kSynchroScopeAll = 4,
};

// The kind names; a kind's id is the order in which its name was first used.
extern const char kSynchroKindWL[];             // "WL_SYNCHRO"
extern const char kSynchroKindRoamZoom[];       // "ROAMZOOM_SYNCHRO"
extern const char kSynchroKindStack[];          // "STACK_SYNCHRO"
extern const char kSynchroKindMosaic[];         // "MOSAIC_SYNCHRO"
extern const char kSynchroKindImInfo[];         // "IMINFO_SYNCHRO"
extern const char kSynchroKindInterpolation[];  // "INTERPOLATION_SYNCHRO"
extern const char kSynchroKindCmd[];            // "CMD_SYNCHRO"

// Commands the synchronisers probe or send.
constexpr UINT kSynchroCmdFullRange = 38003;
constexpr UINT kSynchroCmdInverse = 38050;
constexpr UINT kSynchroCmdInterpolation = 38137;

// An owning doubly linked list of (key, value) pairs, both pointer-sized,
// newest first, with a read cursor. The main frame keeps its playing views
// (window, tick divisor) in one.
class CSimpleKeyList {
 public:
  struct Node {
    intptr_t key;
    intptr_t value;
    Node *prev;
    Node *next;
  };

  CSimpleKeyList() = default;
  ~CSimpleKeyList() { RemoveAll(); }
  CSimpleKeyList(const CSimpleKeyList &) = delete;
  CSimpleKeyList &operator=(const CSimpleKeyList &) = delete;

  // Pushes a node at the head; false when out of memory.
  bool Add(intptr_t key, intptr_t value);
  // The first node with key, or null.
  Node *Find(intptr_t key) const;
  // Unlinks and frees the first node with key; false when there is none. A
  // cursor on that node moves on to the next first.
  bool Remove(intptr_t key);
  void RemoveAll();
  void Rewind() { m_cursor = m_head; }
  // The node at the cursor (null at the end), the cursor moved on.
  Node *GetNext();
  bool IsEmpty() const { return m_head == nullptr; }
  int32_t GetCount() const { return m_count; }

 private:
  Node *m_head = nullptr;
  Node *m_cursor = nullptr;
  int32_t m_count = 0;
};

class CSynchroBase : public CObject {
  DECLARE_DYNAMIC(CSynchroBase)
 public:
  // family: a scope family (0..2; others take the default scope 1); check:
  // Execute asks CanSynchronize first.
  CSynchroBase(CMMview *source, int32_t family, int32_t check, const char *kindName);
  ~CSynchroBase() override = default;
  CSynchroBase(const CSynchroBase &) = delete;
  CSynchroBase &operator=(const CSynchroBase &) = delete;

  // No broadcast running, synchronisation on, a scope other than 0.
  virtual BOOL CanSynchronize();
  // Broadcasts through the source view unless a broadcast is running or
  // (with the check flag) CanSynchronize refuses; true when it broadcast.
  virtual BOOL Execute();
  virtual int32_t BroadcastScope1() { return Broadcast(kSynchroScopeSeries, FALSE); }
  virtual int32_t BroadcastScope2() { return Broadcast(kSynchroScopeStudy, FALSE); }
  virtual int32_t BroadcastScope3() { return Broadcast(kSynchroScopePatient, FALSE); }
  // Applies to every other mosaic view whose image (scope 1), study (2) or
  // patient (3) is the source's, or to all (4); the number applied to.
  virtual int32_t Broadcast(int32_t scope, BOOL allTemplates);
  virtual void Apply(CMMview *target) = 0;

  CMMview *GetSourceView() const { return m_source; }
  int32_t GetScope() const { return m_scope; }
  int32_t GetKind() const { return m_kind; }
  BOOL GetCheck() const { return m_check; }

  // --- process-wide state (every reader loads the settings once) ---
  static void SetEnabled(BOOL on);
  static BOOL IsEnabled();
  static void SetStackStrict(BOOL on);
  static BOOL IsStackStrict();
  static void SetStackFree(BOOL on);
  static BOOL IsStackFree();
  // The family's scope; 1 for a family outside 0..2.
  static int32_t GetScope(int32_t family);
  // Stores and writes back a changed value; ignored outside family 0..2.
  static void SetScope(int32_t family, int32_t value);
  // The id of a kind name (exact comparison), 0 when not registered.
  static int32_t FindKind(const char *name);
  // The existing id or a new one; 0 for a null name.
  static int32_t RegisterKind(const char *name);
  static void LoadSettings();
  static BOOL IsBroadcastRunning();
  // A new run: switches off, scopes read again, kinds forgotten (tests).
  static void ResetState();

 protected:
  // Sends the command to target when its update handler enables it.
  static BOOL SendIfEnabled(CMMview *target, UINT command);
  static BOOL IsCommandEnabled(CMMview *target, UINT command);

 private:
  CMMview *m_source;
  int32_t m_check;
  int32_t m_scope;
  int32_t m_kind;
};

// A command id, sent to each view that enables it.
class CSynchroCmd : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroCmd)
 public:
  CSynchroCmd(CMMview *source, int32_t family, int32_t check)
      : CSynchroBase(source, family, check, kSynchroKindCmd) {}
  void SetParam(UINT command) { m_command = command; }
  void Apply(CMMview *target) override;

 protected:
  CSynchroCmd(CMMview *source, int32_t family, int32_t check, const char *kind)
      : CSynchroBase(source, family, check, kind) {}
  UINT m_command = 0;
};

// An interpolation value: 32 and above is mode v - 32 with the extra flag.
class CSynchroInterpolation : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroInterpolation)
 public:
  CSynchroInterpolation(CMMview *source, int32_t family, int32_t check)
      : CSynchroBase(source, family, check, kSynchroKindInterpolation) {}
  void SetParam(int32_t value) { m_value = value; }
  void Apply(CMMview *target) override;

 private:
  int32_t m_value = 0;
};

// A text-information configuration (not owned).
class CSynchroImInfos : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroImInfos)
 public:
  CSynchroImInfos(CMMview *source, int32_t family, int32_t check)
      : CSynchroBase(source, family, check, kSynchroKindImInfo) {}
  void SetParam(CMMtextInfoConfigPair *config) { m_config = config; }
  void Apply(CMMview *target) override;

 private:
  CMMtextInfoConfigPair *m_config = nullptr;
};

// Mosaic moves (the "Mosaic" family).
enum : int32_t {
  kSynchroMoveLayout = 0,
  kSynchroMoveNextImage = 1,
  kSynchroMovePrevImage = 2,
  kSynchroMoveNextPage = 3,
  kSynchroMovePrevPage = 4,
  kSynchroMoveTileSelection = 5,
};

// The mosaic position: each target gets its own copy of the record, moved
// by the code within its own frames and sent as "WM_QyW_Mosaic".
class CSynchroMosaic : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroMosaic)
 public:
  CSynchroMosaic(CMMview *source, int32_t check)
      : CSynchroBase(source, kSynchroFamilyMosaic, check, kSynchroKindMosaic) {}
  void SetParams(const CMMmosaicNavState &record, int32_t moveCode);
  void Apply(CMMview *target) override;
  const CMMmosaicNavState &GetRecord() const { return m_record; }
  int32_t GetMoveCode() const { return m_move; }

 private:
  CMMmosaicNavState m_record;
  int32_t m_move = kSynchroMoveLayout;
};

// The image shown in one tile, followed by position along the main axis.
// Broadcast to every view whatever the switches; Apply needs a stack mode
// (or the forced flag).
class CSynchroStack : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroStack)
 public:
  CSynchroStack(CMMview *source, int32_t check, int32_t forced)
      : CSynchroBase(source, kSynchroFamilyMosaic, check, kSynchroKindStack), m_forced(forced) {}
  // tile: the source's tile (not owned); tileIndex: its 1-based layout
  // index; relayout: targets show the found image through a full relayout
  // rather than in that one tile; renderValue: handed to the tile render.
  void SetParams(CIrc *tile, int32_t tileIndex, int32_t relayout, int32_t renderValue,
                 int32_t reserved);
  BOOL Execute() override;
  void Apply(CMMview *target) override;
  BOOL IsActive() const;
  int32_t GetTileIndex() const { return m_tileIndex; }

 private:
  CIrc *m_tile = nullptr;
  int32_t m_tileIndex = 0;
  int32_t m_reserved = 0;
  int32_t m_renderValue = 0;
  int32_t m_relayout = 0;
  int32_t m_forced = 0;
};

// The visible image rectangle of the source's current tile.
class CSynchroRoamZoom : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroRoamZoom)
 public:
  CSynchroRoamZoom(CMMview *source, int32_t check)
      : CSynchroBase(source, kSynchroFamilyMosaic, check, kSynchroKindRoamZoom) {}
  void SetParams(const RECT &visible) { m_visible = visible; }
  void Apply(CMMview *target) override;

 private:
  RECT m_visible{0, 0, 0, 0};
};

// Window/level kinds.
enum : int32_t {
  kSynchroWLInverse = 1,
  kSynchroWLFullRange = 2,
  kSynchroWLLutIndex = 3,
  kSynchroWLState = 4,
  kSynchroWLCorrection = 5,
  kSynchroWLInvalidate = 6,
};

// Window/level, LUT correction, pseudo-colour LUT and the commands around
// them (the "Level" family). The state and correction are copied in, so a
// target that replaces its own mid-broadcast changes nothing carried.
class CSynchroWL : public CSynchroBase {
  DECLARE_DYNAMIC(CSynchroWL)
 public:
  CSynchroWL(CMMview *source, int32_t check);
  ~CSynchroWL() override;
  void SetParam(int32_t kind) { m_wlKind = kind; }
  void SetLutIndex(int32_t index);
  // False without memory (the kind is then left unset).
  BOOL SetWindowLevel(const CMMwindowLevel *state);
  BOOL SetLutCorrection(const CMMlutCorrection *correction);
  void Apply(CMMview *target) override;
  int32_t GetWLKind() const { return m_wlKind; }

 private:
  int32_t m_wlKind = 0;
  int32_t m_lutIndex = 0;
  CMMwindowLevel *m_state = nullptr;
  CMMlutCorrection *m_correction = nullptr;
};
