/*
 * Builds display tables that bend the window/level output with a power curve, and keeps the
 * process-wide list of named corrections read from the user's settings. The setters store the
 * settings and bump a change count; BuildCurve turns the settings into table entries without
 * altering the object, and BuildCurvePoints reuses it for drawing. A custom table takes precedence
 * in GetMode, but BuildCurve does not look at it. The configurations are read on first request and
 * handed out as counted references, so callers share the objects.
 */
#include "viewer/model/MMlutCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/BAsettingsManager.h"
#include "viewer/model/MMtexts.h"

namespace {

constexpr int32_t kCenterMax = 255;
constexpr int32_t kStepsMin = 1;
constexpr int32_t kStepsMax = 99;
constexpr int32_t kCoefOffset = 100;  // "GammaCoef" holds coefficient + 100
constexpr int32_t kCustomLength = 256;
constexpr int32_t kOutBits = 8;
// Table positions far outside any table: keeps the conversions defined.
constexpr double kPositionLimit = 1e9;

const char kConfigsPath[] = "Software\\KORVENT\\Qyvu\\LutCorrectionConfigs";
const char kGamma[] = "Gamma";
const char kGammaCoef[] = "GammaCoef";
const char kGammaCenter[] = "GammaCenter";
const char kClipWrap[] = "ClipWrap";
const char kSteps[] = "Steps";

// trunc(value + 0.5) as a 16-bit entry.
uint16_t roundEntry(double value) {
  // The negated test also sends NaN to 0.
  if (!(value > 0)) return 0;
  return uint16_t(std::min(std::trunc(value + 0.5), 65535.0));
}

// Rounds value to its table position: with n 256 and the range 0..1020, value 400 gives 255 * 400
// / 1020 + 0.5 = 100.5, so 100. The result may lie outside the table; BuildCurve needs that to
// keep the curve's true length when the window sticks out.
int64_t position(int32_t n, double lo, double hi, double value) {
  double p = (n - 1) * (value - lo) / (hi - lo) + 0.5;
  if (std::isnan(p)) p = -kPositionLimit;
  return int64_t(std::trunc(std::clamp(p, -kPositionLimit, kPositionLimit)));
}

// pow of a base that rounding may push a hair below 0.
double power(double base, double p) { return std::pow(std::max(base, 0.0), p); }

}  // namespace

CMMlutCorrection::~CMMlutCorrection() { delete m_customLut; }

void CMMlutCorrection::Reset() {
  m_name.clear();
  m_centerOn = m_clipWrap = m_steps = m_mode = m_coefficient = m_center = 0;
  MarkChanged();
}

bool CMMlutCorrection::CopyFrom(const CMMlutCorrection *source) {
  if (!source) return false;
  // MMcopyLutTable deletes the target before it copies, so copying from itself would destroy the
  // custom table.
  if (source == this) return true;
  m_inverse = source->m_inverse;
  m_name = source->m_name;
  m_centerOn = source->m_centerOn;
  m_clipWrap = source->m_clipWrap;
  m_steps = source->m_steps;
  m_mode = source->m_mode;
  m_coefficient = source->m_coefficient;
  m_center = source->m_center;
  MarkChanged();
  return MMcopyLutTable(m_customLut, source->m_customLut);
}

CMMlutCorrection *CMMlutCorrection::Clone() const {
  auto *copy = new (std::nothrow) CMMlutCorrection;
  if (copy && !copy->CopyFrom(this)) {
    copy->Release();
    return nullptr;
  }
  return copy;
}

// Custom tables are not compared: one on either side makes the answer false. The stored mode takes
// no part.
bool CMMlutCorrection::Equals(const CMMlutCorrection *other) const {
  return other && m_centerOn == other->m_centerOn && m_coefficient == other->m_coefficient &&
         m_center == other->m_center && m_steps == other->m_steps &&
         m_clipWrap == other->m_clipWrap && m_inverse == other->m_inverse &&
         m_name == other->m_name && !m_customLut && !other->m_customLut;
}

// Derives the mode from the present settings and overwrites the stored one. The inverse flag does
// not count, so a correction that merely inverts answers ModeNone.
int CMMlutCorrection::GetMode() {
  if (m_customLut)
    m_mode = ModeCustom;
  else if (m_steps || m_clipWrap || m_center || m_coefficient)
    m_mode = ModeCurve;
  else
    m_mode = ModeNone;
  return m_mode;
}

void CMMlutCorrection::SetName(const std::string &name) {
  m_name = name;
  MarkChanged();
}

void CMMlutCorrection::SetInverse(bool inverse) {
  m_inverse = inverse ? 1 : 0;
  MarkChanged();
}

void CMMlutCorrection::SetClipWrap(int32_t mode) {
  m_clipWrap = mode;
  MarkChanged();
}

void CMMlutCorrection::SetSteps(int32_t steps) {
  m_steps = steps;
  MarkChanged();
}

void CMMlutCorrection::SetCoefficient(int32_t coefficient) {
  m_coefficient = std::clamp(coefficient, kMMcorrectionCoefMin, kMMcorrectionCoefMax);
  MarkChanged();
}

void CMMlutCorrection::SetCenter(int32_t center) {
  m_center = std::clamp(center, 0, kCenterMax);
  m_centerOn = m_center != 0;
  MarkChanged();
}

// The sign is dropped here and picks the curve's shape in BuildCurve: 25 and -25 both give 3.5.
double CMMlutCorrection::GetGammaPower() const { return std::abs(m_coefficient) * 0.1 + 1.0; }

// With 1024 entries up to 4095 the depth is 12 bits: element 128 takes entry 512, and entries
// shift right by 4, so 4095 becomes 255.
bool CMMlutCorrection::SetCustomLut(int32_t count, const uint16_t *data) {
  if (count < 1 || !data) return false;
  auto *table = new (std::nothrow) CMMlutTable;
  if (!table) return false;
  const int32_t bits = MMlutDataBits(count, data);
  if (!table->Fill(count, 0, bits, data, 0, kCustomLength - 1, true, kOutBits)) {
    delete table;
    return false;
  }
  // The old table goes once the new one is filled, so a failure leaves the correction unchanged.
  delete m_customLut;
  m_customLut = table;
  m_mode = ModeCustom;
  MarkChanged();
  return true;
}

bool CMMlutCorrection::BuildCurve(int32_t n, int32_t outMax, double lo, double hi, double start,
                                  double end, uint16_t *table) const {
  if (!table) return false;
  if (n > 0) std::memset(table, 0, size_t(n) * sizeof *table);
  if (n < 2 || !(hi > lo)) return false;
  const int64_t s = position(n, lo, hi, start);
  const int64_t e = position(n, lo, hi, end);
  // A window that rounds to a single position is refused too, which keeps m at 1 or more for the
  // divisions below.
  if (s >= e || s >= n || e < 0) return false;

  const double M = outMax;
  // Curve positions cut off before the table. With s = -9 and e = 91, f is 9 and m is 100, so
  // table[0] holds the curve at 9/100 and not its start.
  const int64_t f = s < 0 ? -s : 0;
  const int64_t first = std::max<int64_t>(s, 0);
  const int64_t last = std::min<int64_t>(e, n - 1);
  const int64_t count = last - first + 1;
  const double m = double(e - s);
  const double p = GetGammaPower();
  const bool rising = m_coefficient >= 0;
  uint16_t *out = table + first;

  if (!m_centerOn || m_center == 0) {
    for (int64_t k = 0; k < count; ++k) {
      const double x = double(f + k) / m;
      // Half way through the window with outMax 255, coefficient 10 (power 2) gives 63.75, stored
      // as 64; -10 gives 191.25, stored as 191.
      out[k] = roundEntry(rising ? M * power(x, p) : M - M * power(1 - x, p));
    }
  } else {
    const double u = m_center / 255.0;
    const double v = u * M;
    const int64_t kc = int64_t(std::trunc(m * m_center / 255.0 + 0.5)) - f;
    for (int64_t k = 0; k < count; ++k) {
      const double t = double(f + k);
      double value;
      if (k == kc) {
        value = v;
      } else if (k < kc) {
        // Each half is scaled to 0..1 and the two meet at v. A positive coefficient flattens the
        // curve around the centre and steepens its ends; a negative one does the reverse.
        const double r = t / (u * m);
        value = rising ? v * (1 - power(1 - r, p)) : v * power(r, p);
      } else if (u >= 1) {
        value = M;
      } else {
        const double y = (t / m - u) / (1 - u);
        value = rising ? v + (M - v) * power(y, p) : M - (M - v) * power(1 - y, p);
      }
      out[k] = roundEntry(value);
    }
  }

  // m_steps is the step length as a percentage of the window: over 200 positions, 10 gives steps
  // of 20, and position 47 takes the value at 40.
  if (m_steps >= kStepsMin && m_steps <= kStepsMax) {
    // Downwards, so each step reads its start before that is itself replaced.
    const double L = m * m_steps * 0.01;
    for (int64_t k = count - 1; k >= 0; --k) {
      // A step that begins before the table is read from out[0].
      const int64_t j =
          std::max<int64_t>(int64_t(std::trunc(L * std::floor(double(k + f) / L))) - f, 0);
      out[k] = out[std::min(j, count - 1)];
    }
  }

  const uint16_t top = roundEntry(M);
  // The fill covers positions s and e themselves, replacing the curve's end values. A window that
  // reaches past an end of the table gets no fill on that side.
  if (s >= 0)
    for (int64_t i = 0; i <= s; ++i) table[i] = m_clipWrap == ClipBelowWhite ? top : 0;
  if (e < n)
    for (int64_t i = e; i < n; ++i) table[i] = m_clipWrap == ClipAboveBlack ? 0 : top;
  // Runs last, so the fill is turned over as well: ClipBelowWhite ends up black below the window.
  // Limiting to top keeps the subtraction from going negative.
  if (m_inverse)
    for (int32_t i = 0; i < n; ++i) table[i] = uint16_t(top - std::min(table[i], top));
  return true;
}

// When BuildCurve refuses the window, the points are still written, as a flat line at outMax, and
// the result is false.
bool CMMlutCorrection::BuildCurvePoints(int32_t n, int32_t outMax, double lo, double hi,
                                        double start, double end,
                                        std::vector<std::pair<int32_t, int32_t>> *points) const {
  if (!points || n < 1) return false;
  std::vector<uint16_t> table;
  try {
    table.assign(size_t(n), 0);
    points->resize(size_t(n));
  } catch (const std::bad_alloc &) {
    return false;
  }
  const bool built = BuildCurve(n, outMax, lo, hi, start, end, table.data());
  for (int32_t i = 0; i < n; ++i) (*points)[size_t(i)] = {i, outMax - int32_t(table[size_t(i)])};
  return built;
}

// ---- lists -------------------------------------------------------------------

void CMMlutCorrectionList::RemoveAll() {
  for (CMMlutCorrection *c : m_items) c->Release();
  m_items.clear();
}

bool CMMlutCorrectionList::Add(CMMlutCorrection *correction) {
  return MMinsertRef(m_items, -1, correction);
}

CMMlutCorrection *CMMlutCorrectionList::GetAt(int i) const {
  return i >= 0 && i < GetCount() ? m_items[size_t(i)] : nullptr;
}

// ---- configurations ------------------------------------------------------------

namespace {

CMMlutCorrectionList *g_configs = nullptr;
// Kept apart from g_configs so that freeing the list does not cause another read;
// MMgetLutCorrectionConfigs then yields an empty list.
bool g_configsRead = false;

class CorrectionVisitor : public CSettingsVisitor {
 public:
  CorrectionVisitor(CSettingsKey *key, CMMlutCorrectionList &list) : m_key(key), m_list(list) {}
  // Values of the key itself are the bar's options: passed over.
  bool VisitValue(const char *, const char *, const CSettingsValue &, int) override { return true; }
  bool VisitKey(const char *fullPath, const char *name, int) override {
    auto *c = new (std::nothrow) CMMlutCorrection;
    if (!c) return false;
    c->SetName(name);
    // Missing values count as 0; the first is read for its presence only.
    DWORD value = 0;
    m_key->GetDWORD(fullPath, kGamma, value);
    value = kCoefOffset;
    m_key->GetDWORD(fullPath, kGammaCoef, value);
    // Limited while still unsigned, so a huge value cannot turn negative in the cast: 70 gives
    // -30, 130 gives 30 and 500 gives 100.
    c->SetCoefficient(int32_t(std::min<DWORD>(value, 2 * kCoefOffset)) - kCoefOffset);
    value = 0;
    m_key->GetDWORD(fullPath, kGammaCenter, value);
    c->SetCenter(int32_t(std::min<DWORD>(value, kCenterMax)));
    value = 0;
    m_key->GetDWORD(fullPath, kClipWrap, value);
    c->SetClipWrap(value <= CMMlutCorrection::ClipBelowWhite ? int32_t(value) : 0);
    value = 0;
    m_key->GetDWORD(fullPath, kSteps, value);
    c->SetSteps(value <= DWORD(kStepsMax) ? int32_t(value) : 0);
    // The setters leave the stored mode alone. A later GetMode call recomputes it, giving 0 for an
    // entry whose settings are all 0.
    c->SetStoredMode(CMMlutCorrection::ModeCurve);
    return m_list.Add(c);
  }

 private:
  CSettingsKey *m_key;
  CMMlutCorrectionList &m_list;
};

}  // namespace

void MMloadLutCorrectionConfigs(void) {
  if (g_configsRead) return;
  g_configsRead = true;
  if (!g_configs) g_configs = new (std::nothrow) CMMlutCorrectionList;
  if (!g_configs) return;
  g_configs->RemoveAll();
  auto *neutral = new (std::nothrow) CMMlutCorrection;
  if (!neutral) return;
  neutral->SetName(MMloadText(kMMstrNeutralCorrection));
  g_configs->Add(neutral);
  CSettingsKeyPtr user;
  GetSettingsManager()->OpenUserRoot(user);
  if (!user) return;
  CorrectionVisitor visitor(user.Get(), *g_configs);
  user->EnumerateDepth(visitor, kConfigsPath, 0, SETTINGS_ENUM_VALUES | SETTINGS_ENUM_KEYS);
  g_configs->SetFilled();
}

void MMgetLutCorrectionConfigs(CMMlutCorrectionList &list) {
  MMloadLutCorrectionConfigs();
  list.RemoveAll();
  for (int i = 0; g_configs && i < g_configs->GetCount(); ++i) {
    CMMlutCorrection *c = g_configs->GetAt(i);
    // Add hands this reference to the list, which releases it in RemoveAll. The objects stay
    // shared, so a change made through one list shows in the others.
    c->AddRef();
    list.Add(c);
  }
  list.SetFilled();
}

void MMfreeLutCorrectionConfigs(void) {
  delete g_configs;
  g_configs = nullptr;
}

void MMresetLutCorrectionConfigs(void) {
  MMfreeLutCorrectionConfigs();
  g_configsRead = false;
}
