// Display sessions: the rules under the user root's "DisplaySessionConfigs"
// that say how a newly opened series is first shown, the first rule whose
// conditions fit a series, and the same record as a series' display context.
// The key also holds the child-window tile mode of each screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "viewer/model/MMdisplayHost.h"

class CSettingsKey;

// "Software\KORVENT\Qyvu\DisplaySessionConfigs".
extern const char kMMdisplaySessionPath[];

// Rules loaded at most; a stored "Number" above it loads this many.
constexpr int32_t kMMmaxDisplaySessions = 1000;

class CMMdisplaySession : public CMMdisplaySessionValues, public MMdisplaySessionContext {
 public:
  // The three codes of an orientation value, 0 to 6 each.
  struct Orientation {
    int32_t code[3] = {0, 0, 0};
  };

  CMMdisplaySession();

  std::string GetModality() const { return m_modality; }
  std::string GetBodyPart() const { return m_bodyPart; }
  int32_t GetAcqType() const { return m_acqType; }
  std::string GetCallingAE() const { return m_callingAE; }
  std::string GetSeriesDescription() const { return m_seriesDescription; }
  std::string GetPrescale() const override { return m_prescale; }
  std::string GetLutCorrection() const override { return m_lutCorrection; }
  std::string GetLut() const { return m_lut; }
  std::string GetLutName() const override { return m_lut; }
  // When empty and a screen text-information pair exists, first becomes
  // the name of the first pair.
  std::string GetImInformation() const override;
  int32_t GetInverseVideo() const override { return m_inverseVideo; }
  int32_t GetCloneSynchro() const { return m_cloneSynchro; }
  int32_t GetIgnoreOverlays() const override { return m_ignoreOverlays; }
  int32_t GetIgnorePState() const override { return m_ignorePState; }
  int32_t GetWLmode() const override { return m_wlMode; }
  int32_t GetInterpolation() const override { return m_interpolation; }
  void GetLayout(int32_t *columns, int32_t *rows) const;
  Orientation GetTransaxialOrientation() const { return unpack(m_transaxial); }
  Orientation GetSagittalOrientation() const { return unpack(m_sagittal); }
  Orientation GetCoronalOrientation() const { return unpack(m_coronal); }

  // Null empties the field.
  void SetPrescale(const char *text) { m_prescale = text ? text : ""; }
  void SetImInformation(const char *text) { m_imInformation = text ? text : ""; }

  // Every field of rule, conditions included.
  void CopyFrom(const CMMdisplaySession &rule) { *this = rule; }

  // As a series' context: a rule of this class is copied whole, another
  // implementation's values field by field.
  void CopyFrom(const CMMdisplaySessionValues &rule) override;
  void SetImInformation(const std::string &name) override { m_imInformation = name; }
  void SetPrescale(const std::string &name) override { m_prescale = name; }

  // Reads the rule's values below path; absent or mistyped values keep
  // their defaults.
  void Load(CSettingsKey *user, const char *path);

  // Whether the rule's conditions fit a series; null arguments fit any.
  bool Fits(const char *modality, int32_t acqType, const char *bodyPart, const char *callingAE,
            const char *description) const;

 private:
  static Orientation unpack(int32_t packed);

  std::string m_modality, m_bodyPart;
  int32_t m_acqType = 0;
  std::string m_callingAE, m_seriesDescription, m_prescale, m_lutCorrection;
  mutable std::string m_imInformation;
  std::string m_lut;
  int32_t m_inverseVideo = 0, m_cloneSynchro = 0, m_ignoreOverlays = 0, m_ignorePState = 0;
  int32_t m_wlMode = 0, m_rows = 1, m_columns = 1, m_interpolation = 3;
  int32_t m_transaxial = 0, m_sagittal = 0, m_coronal = 0;
};

// The rules in settings order; it owns them.
class CMMdisplaySessionList : public CObject, public MMdisplaySessionRules {
 public:
  CMMdisplaySessionList() = default;
  ~CMMdisplaySessionList() override = default;
  CMMdisplaySessionList(const CMMdisplaySessionList &) = delete;
  CMMdisplaySessionList &operator=(const CMMdisplaySessionList &) = delete;

  // Empties the list and reads the rules; a rule that cannot be allocated
  // ends the loading.
  void Load();
  // The first fitting rule (owned by the list), null when none fits.
  CMMdisplaySession *Match(const char *modality, int32_t acqType, const char *bodyPart,
                           const char *callingAE, const char *description) const;
  // The same for the series images (empty texts are values, not "any").
  const CMMdisplaySessionValues *Match(const std::string &modality, int32_t acqType,
                                       const std::string &bodyPart, const std::string &callingAE,
                                       const std::string &description) const override;
  void DeleteAll() { m_rules.clear(); }
  int32_t GetCount() const { return int32_t(m_rules.size()); }
  CMMdisplaySession *GetAt(int32_t i) const;

 private:
  std::vector<std::unique_ptr<CMMdisplaySession>> m_rules;
};

// Tile modes of the child-window grid for screens 0 to 7. Other screens
// have none: they read (-1, -1), not full, and ignore writes.
constexpr int32_t kMMtileModeScreens = 8;
// Stored counts outside -1..64 read as 1; (-1, -1) is free placement and
// (0, 0) the full-tile layout.
constexpr int32_t kMMmaxTileCount = 64;

// Each screen's three values; an absent one comes from AppConfig.ini [MISC]
// with the current value as default.
void MMloadTileModes(void);
// All screens' values as DWORDs; false when a write failed.
bool MMsaveTileModes(void);
void MMinitTileModes(void);
void MMexitTileModes(void);
void MMgetTileMode(int32_t *columns, int32_t *rows, int32_t screen);
void MMsetTileMode(int32_t columns, int32_t rows, int32_t screen);
bool MMisFullTileMode(int32_t screen);
void MMsetFullTileMode(bool flag, int32_t screen);
// True when the screen's rows or columns differ from -1.
bool MMhasTileMode(int32_t screen);
// Every screen back to 1 x 1, not full (a new run, for tests).
void MMresetTileModes(void);
