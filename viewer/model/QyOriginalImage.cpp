/*
 * Answers questions about one series by reading the records that hang on its series node, and
 * keeps the value range, units and volume built from its frames. Texts and patient values come
 * mostly through shownSeries, which prefers what an image's own file says over the listing. The
 * constructor takes a node reference and sets up units and modality extras; frames arrive later
 * through OnFrameAdded, which restores their windows and widens the range. When the document
 * closes, the windows travel back to the nodes. Frames reach their nodes through MMseriesFrameLink
 * and MMimageNodeLink, and code that walks them passes over those that lack a link.
 */
#include "viewer/model/QyOriginalImage.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Sl/SLfields.h"
#include "Sl/SLnode.h"
#include "base/BAappConfig.h"
#include "dicom/MMdisplayText.h"
#include "gp/GPobject.h"
#include "platform/mfc/afxdisp.h"
#include "objects/OBdate.h"
#include "objects/OBhub.h"
#include "objects/OBstatus.h"
#include "viewer/model/MMextraInfos.h"
#include "viewer/model/MMfields.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/model/MMshell.h"
#include "viewer/model/MMstudyNode.h"
#include "viewer/model/MMdisplayHost.h"
#include "viewer/model/MMtexts.h"

namespace {

// "DISPLAY" "PixelUnit" of AppConfig.ini: 0 shows no units.
constexpr int kPixelUnitEntry = 27;
// The fallback for the entry above; any value but 0 makes LoadExtraInfos offer real units.
constexpr int kDefaultPixelUnit = 1;

// Offered SUV needs a plausible weight.
constexpr double kHeaviestPatient = 600.0;
constexpr int32_t kSecondsPerDay = 86400;
// Negative, so the elapsed > 0 test in LoadPetInfos turns it down without a special case.
constexpr int32_t kUnknownElapsed = -1;
// The empty range is inverted, with the largest float as minimum and the lowest as maximum, so the
// first frame compared replaces both ends. The negated max() is needed because min() of a float is
// the smallest positive normal value, not the lowest one.
constexpr float kNoMinimum = std::numeric_limits<float>::max();
constexpr float kNoMaximum = -std::numeric_limits<float>::max();

// Series fields the display sessions match on.
constexpr int32_t kAcquisitionType = OB_FIELD(41, 2);
constexpr int32_t kCallingAe = OB_FIELD(22, 51);

MMdisplaySessionRules *g_sessionRules = nullptr;

// The static_cast checks nothing, so the type tag is compared first. A null node, a node without
// record and a record of another type all give null, which leaves callers one pointer to test.
template <class Record>
Record *recordOf(SLnode *node, int32_t type) {
  DBobject *r = node ? node->GetRecord() : nullptr;
  return r && r->objectType == type ? static_cast<Record *>(r) : nullptr;
}

// Whether test holds for an image node below the series node, asked in
// order up to the first that it holds for.
template <class Test>
bool anyImageNode(SLnode *series, Test test) {
  if (!series) return false;
  for (SLnode *n = series->FindFirstChildOfType(DB_Image); n;
       n = n->FindNextSiblingOfType(DB_Image))
    if (test(n)) return true;
  return false;
}

// Calls f for every image node below the series node.
template <class F>
void forEachImageNode(SLnode *series, F f) {
  // Returning false after each call keeps anyImageNode from stopping early, so the whole series is
  // visited.
  anyImageNode(series, [&](SLnode *n) {
    f(n);
    return false;
  });
}

// The series record the series node's images show: their own files' (the
// first image read) where the study list keeps them, else the node's own.
// An image's header, not its listing, says what it is and how it is shown.
seriesOB *shownSeries(SLnode *seriesNode) {
  for (SLnode *n = seriesNode ? seriesNode->FindFirstChildOfType(DB_Image) : nullptr; n;
       n = n->FindNextSiblingOfType(DB_Image))
    if (imageOB *file = n->GetFileRecords(); file && file->series) return file->series;
  // Reached when no image node has file records with a series. The result may still be null, so
  // callers check it.
  return recordOf<seriesOB>(seriesNode, DB_Series);
}

// Goes through the series record's own study pointer, not the parent node, so that size, weight
// and sex come from the same header as the modality.
studyOB *shownStudy(SLnode *seriesNode) {
  seriesOB *series = shownSeries(seriesNode);
  return series ? series->study : nullptr;
}

// A text field of a series record: 1, or 0 (empty) when it cannot be read.
int32_t seriesText(seriesOB *series, int32_t field, CString &out) {
  // Emptied before anything can fail, so a caller that ignores the result sees an empty text and
  // not an earlier one.
  out.Empty();
  char text[SL_FIELD_BUFFER] = {};
  if (!series || OBseriesVaGet(series, field, text, 0) != OB_OK) return 0;
  out = text;
  return 1;
}

// Reads the listed record of the node itself, not the file's. The two UID getters use this form,
// while modality and body part go through shownSeries.
int32_t seriesText(SLnode *seriesNode, int32_t field, CString &out) {
  return seriesText(recordOf<seriesOB>(seriesNode, DB_Series), field, out);
}

// An image without a record of the right type counts as 0 frames, so the sums below need no check
// of their own.
int32_t announcedFrames(SLnode *imageNode) {
  int32_t frames = 0;
  if (auto *image = recordOf<imageOB>(imageNode, DB_Image))
    OBimageVaGet(image, IoNnumberOfFrames, &frames, 0);
  return frames;
}

// A sum of announced frame counts as a count: a listing may announce any
// number per image, and the sum of a few of them must not wrap.
int32_t frameTotal(int64_t frames) {
  // Two images announcing 2,000,000,000 frames each add up to 4,000,000,000 in 64 bits and come
  // back as 2,147,483,647.
  return int32_t(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
}

// Busy: the desktop is still reading the node's record.
bool displayable(SLnode *imageNode) {
  return imageNode->HasChildren() || imageNode->IsReadPending();
}

// A record time as seconds of the day; -1 unless valid.
int32_t secondsOfDay(const char *text) {
  int h = 0, m = 0, s = 0;
  if (OBparseTime(text, &h, &m, &s) != OB_OK) return -1;
  // For example 01:02:03 gives (1 * 60 + 2) * 60 + 3 = 3723.
  return (h * 60 + m) * 60 + s;
}

// Seconds from the injection to the acquisition, the acquisition taken on
// the next day when it reads earlier; -1 when a time is missing.
int32_t elapsedSeconds(const char *start, const char *acquisition) {
  const int32_t from = secondsOfDay(start), to = secondsOfDay(acquisition);
  if (from < 0 || to < 0) return kUnknownElapsed;
  // An injection at 23:50:00 (85800) and an acquisition at 00:20:00 (1200) give 1200 + 86400 -
  // 85800 = 1800 seconds. Equal times give 0, which LoadPetInfos does not accept for SUV.
  return from > to ? to + kSecondsPerDay - from : to - from;
}

// The caller owns the reference of the new list: it hands the list to SetUnitList and then
// releases its own reference.
CMMunitList *newUnitList(std::initializer_list<int32_t> units) {
  auto *list = new CMMunitList;
  list->units.assign(units);
  return list;
}

}  // namespace

void MMgetSeriesTitle(SLnode *seriesNode, CString &title) {
  title.Empty();
  auto *series = recordOf<seriesOB>(seriesNode, DB_Series);
  if (!series) return;
  char family[SL_FIELD_BUFFER] = {}, description[SL_FIELD_BUFFER] = {};
  OBseriesVaGet(series, IoNfamilyName, family, 0);
  OBseriesVaGet(series, IoNseriesDescription, description, 0);
  // The fallback goes into the same buffer, so the test below covers both sources and the comma
  // appears only when one of them gave text.
  if (!description[0]) OBseriesVaGet(series, IoNseriesScanningSequence, description, 0);
  const CString name = MMpersonNameForDisplay(MMtextForDisplay(family));
  if (description[0])
    title.Format("%s, %s", static_cast<const char *>(name), description);
  else
    title.Format("%s", static_cast<const char *>(name));
}

CQyOriginalImage::CQyOriginalImage(SLnode *seriesNode, int32_t docTemplateId)
    : m_seriesNode(seriesNode), m_min(kNoMinimum), m_max(kNoMaximum) {
  if (m_seriesNode) m_seriesNode->AddReference();
  m_greyscale = docTemplateId == MM_TEMPLATE_GREY ? 1 : 0;
  // Comes after the node reference is taken. Virtual calls made from here, such as GetModality,
  // run this class's versions even for a derived object, whose own part is not constructed yet.
  LoadExtraInfos();
}

CQyOriginalImage::~CQyOriginalImage() {
  // Has to run while the frames are still listed: it returns at once for an empty list, and it
  // walks the frames to free the pixel images behind the volume.
  FreeVolumeImage();
  // The frames go before the node reference: they unregister from nodes.
  while (!IsEmpty()) {
    auto *frame = static_cast<CMMframe *>(RemoveTail());
    // A look-up from a frame going must not walk from a place that went.
    if (m_lastIndexed) {
      // The position just removed may be the indexed one, so place and index are dropped together.
      // The test stays inside the loop because a look-up made while a frame is deleted indexes the
      // remaining frames and sets the place again.
      m_lastIndexed = nullptr;
      m_frameIndex.clear();
    }
    // Only frames that name this image as owner are deleted; others merely leave the list.
    if (frame && frame->GetOwner() == this) delete frame;
  }
  // The node must forget this object before the reference is released, since the release may be
  // the last one and end the node.
  if (auto *series = dynamic_cast<CMMseriesNode *>(m_seriesNode)) series->ForgetImageModel(this);
  if (m_seriesNode) m_seriesNode->Release();
}

SLnode *CQyOriginalImage::GetStudyNode() {
  return m_seriesNode ? static_cast<SLnode *>(m_seriesNode->GetParent()) : nullptr;
}

SLnode *CQyOriginalImage::GetPatientNode() {
  SLnode *study = GetStudyNode();
  return study ? static_cast<SLnode *>(study->GetParent()) : nullptr;
}

int32_t CQyOriginalImage::GetFrameOfReferenceUID(CString &uid) {
  return seriesText(m_seriesNode, IoNframeOfReferenceUID, uid);
}

double CQyOriginalImage::GetPatientSize() {
  studyOB *study = shownStudy(m_seriesNode);
  int32_t centimetres = 0;
  if (!study || OBstudyVaGet(study, IoNstudySize, &centimetres, 0) != OB_OK) return -1;
  return centimetres;
}

// A failed read also gives -1, while a stored 0 comes back as 0. Callers that calculate with the
// weight must therefore test for more than 0, as LoadPetInfos does.
double CQyOriginalImage::GetPatientWeight() {
  studyOB *study = shownStudy(m_seriesNode);
  float kilograms = 0;
  if (!study || OBstudyVaGet(study, IoNstudyWeightKG, &kilograms, 0) != OB_OK) return -1;
  return kilograms;
}

COleDateTime CQyOriginalImage::GetSeriesDate() {
  auto *series = recordOf<seriesOB>(m_seriesNode, DB_Series);
  char text[SL_FIELD_BUFFER] = {};
  int day = 0, month = 0, year = 0;
  if (series && OBseriesVaGet(series, IoNseriesDate, text, 0) == OB_OK && text[0] &&
      OBparseDate(text, &day, &month, &year) == OB_OK) {
    COleDateTime date(year, month, day, 0, 0, 0);
    // Text that parses into three numbers need not be a real date, so the status decides. Every
    // failure on the way ends in the base class's date.
    if (date.GetStatus() == COleDateTime::valid) return date;
  }
  return CMMimage::GetSeriesDate();
}

int32_t CQyOriginalImage::GetSeriesInstanceUID(CString &uid) {
  return seriesText(m_seriesNode, IoNseriesInstanceUID, uid);
}

int32_t CQyOriginalImage::GetFrameCount() {
  if (!IsEmpty()) return int32_t(GetCount());
  int64_t frames = 0;
  forEachImageNode(m_seriesNode, [&](SLnode *n) { frames += announcedFrames(n); });
  return frameTotal(frames);
}

int32_t CQyOriginalImage::GetAvailableFrameCount() {
  int64_t frames = 0;
  forEachImageNode(m_seriesNode, [&](SLnode *n) {
    if (n->HasChildren()) frames += announcedFrames(n);
  });
  return frameTotal(frames);
}

bool CQyOriginalImage::HasAvailableFrames(int32_t count) {
  // The walk below can only say yes at a node that has frames. For a count of 0 and a series
  // without any it would say no although 0 >= 0 holds, so such counts are compared directly.
  if (count <= 0) return GetAvailableFrameCount() >= count;
  int64_t frames = 0;
  return anyImageNode(m_seriesNode, [&](SLnode *n) {
    // With available nodes of 10, 20 and 30 frames and a count of 25, the running sum is 30 at the
    // second node and the third is not visited. Nodes without children add nothing, because &&
    // skips the addition.
    return n->HasChildren() && (frames += announcedFrames(n)) >= count;
  });
}

int32_t CQyOriginalImage::GetDisplayableImageCount() {
  int32_t images = 0;
  forEachImageNode(m_seriesNode, [&](SLnode *n) { images += displayable(n) ? 1 : 0; });
  return images;
}

int32_t CQyOriginalImage::GetAvailableImageCount() {
  int32_t images = 0;
  forEachImageNode(m_seriesNode, [&](SLnode *n) { images += n->HasChildren() ? 1 : 0; });
  return images;
}

int32_t CQyOriginalImage::GetPatientSex(CString &sex) {
  sex.Empty();
  studyOB *study = shownStudy(m_seriesNode);
  if (!study || !study->patient) return 0;
  char text[SL_FIELD_BUFFER] = {};
  // The read's result is not checked: 1 means that a patient record was reached, and the text may
  // still be empty.
  OBpatientVaGet(study->patient, IoNsex, text, 0);
  sex = text;
  return 1;
}

int32_t CQyOriginalImage::GetModality(CString &modality) {
  return seriesText(shownSeries(m_seriesNode), IoNseriesModality, modality);
}

int32_t CQyOriginalImage::GetBodyPart(CString &bodyPart) {
  return seriesText(shownSeries(m_seriesNode), IoNseriesBodyPart, bodyPart);
}

int32_t CQyOriginalImage::HasOpenFiles() {
  // A series node counts its images' files as they open and close: asked at
  // every page step and tile raise, a 100,000-image series is not walked.
  if (auto *series = dynamic_cast<CMMseriesNode *>(m_seriesNode))
    return series->HasOpenFiles() ? 1 : 0;
  // The slow way, for a series node that is not a CMMseriesNode and so keeps no count.
  int32_t open = 0;
  forEachImageNode(m_seriesNode, [&](SLnode *n) {
    if (MMimageNodeLink *link = MMgetImageNodeLink(n)) open |= link->IsFileOpen() ? 1 : 0;
  });
  return open;
}

int32_t CQyOriginalImage::GetSeriesTitle(CString &title) {
  MMgetSeriesTitle(m_seriesNode, title);
  return 1;
}

void CQyOriginalImage::LoadExtraInfos() {
  const int32_t pixelUnit = GetAppConfig()->GetInt(kPixelUnitEntry, kDefaultPixelUnit);
  CString modality;
  // A unit list that is already set is kept. Getting past this line also proves that m_seriesNode
  // is not null, since a modality can only be read through it; the code below uses the node
  // unchecked.
  if (!GetModality(modality) || m_unitList) return;
  CMMunitList *units = nullptr;
  if (modality == "CT") {
    // With units switched off there is still a list, holding only MM_UNIT_NONE.
    units = newUnitList({pixelUnit ? MM_UNIT_CT : MM_UNIT_NONE});
  } else if (modality == "NM") {
    units = newUnitList({pixelUnit ? MM_UNIT_COUNTS : MM_UNIT_NONE});
  } else if (modality == "PT") {
    LoadPetInfos(pixelUnit);
    // PET chooses and sets its own list, or none, so it must not reach the SetUnitList below,
    // where units would still be null.
    return;
  } else if (modality == "MR") {
    auto *mr = new CMMextraImageInfosMR;
    SetExtraInfos(mr);
    // Drops the creator's reference. The object is still filled below, which relies on the image
    // holding it since SetExtraInfos.
    mr->Release();
    if (auto *image = recordOf<imageOB>(m_seriesNode->FindFirstChildOfType(DB_Image), DB_Image)) {
      float echo = -1.0f, repetition = -1.0f;
      // -1 marks a time that could not be read. It is set again after a failure so that nothing
      // the failed call may have written is kept.
      if (OBimageVaGet(image, IoNechoTime, &echo, 0) != OB_OK) echo = -1.0f;
      if (OBimageVaGet(image, IoNrepetitionTime, &repetition, 0) != OB_OK) repetition = -1.0f;
      mr->SetFloat(MM_EXTRA_ECHO_TIME, echo);
      mr->SetFloat(MM_EXTRA_REPETITION_TIME, repetition);
    }
    units = newUnitList({MM_UNIT_NONE});
  } else {
    units = newUnitList({MM_UNIT_NONE});
  }
  SetUnitList(units);
  units->Release();
}

void CQyOriginalImage::LoadPetInfos(int32_t pixelUnit) {
  auto *pet = new CMMextraImageInfosPET;
  SetExtraInfos(pet);
  pet->Release();
  auto *image = recordOf<imageOB>(m_seriesNode->FindFirstChildOfType(DB_Image), DB_Image);
  // Without an image record the extras stay attached but unfilled, and no unit list is set.
  if (!image) return;
  float dose = -1.0f;
  int32_t halfLife = -1;
  char acquisition[SL_FIELD_BUFFER] = {}, start[SL_FIELD_BUFFER] = {};
  if (OBimageVaGet(image, IoNradioNuclideTotalDose, &dose, 0) != OB_OK) dose = -1.0f;
  if (OBimageVaGet(image, IoNhalfTime, &halfLife, 0) != OB_OK) halfLife = -1;
  // Neither time read is checked here: elapsedSeconds gives -1 when either text does not parse.
  OBimageVaGet(image, IoNacquisitionTime, acquisition, 0);
  OBimageVaGet(image, IoNradioPharmaceuticalStartTime, start, 0);
  const int32_t elapsed = elapsedSeconds(start, acquisition);
  pet->SetInt(MM_EXTRA_ELAPSED_SECONDS, elapsed);
  pet->SetInt(MM_EXTRA_HALF_LIFE, halfLife);
  pet->SetFloat(MM_EXTRA_TOTAL_DOSE, dose);
  char unitsText[SL_FIELD_BUFFER] = {};
  // Dose, half-life and elapsed time are stored before this return, so they remain available when
  // the units are not.
  if (OBimageVaGet(image, IoNunits, unitsText, 0) != OB_OK) return;
  pet->SetString(MM_EXTRA_UNITS, unitsText);
  if (!pixelUnit) return;
  const CString units = unitsText;
  CMMunitList *list = nullptr;
  if (units == "BQML") {
    const double weight = GetPatientWeight();
    // SUV by body weight divides the activity by the decayed dose per weight, so it needs all four
    // values, and the -1 marks fail these tests. Weight 70, dose 370000000, elapsed 3600 and
    // half-life 6586 offer SUV and BQML; a weight of exactly 600 leaves BQML alone.
    const bool suv =
        weight > 0 && weight < kHeaviestPatient && dose > 0 && elapsed > 0 && halfLife > 0;
    list = suv ? newUnitList({MM_UNIT_SUV_BW, MM_UNIT_BQML}) : newUnitList({MM_UNIT_BQML});
  } else if (units == "GML") {
    list = newUnitList({MM_UNIT_GML});
  } else if (units == "CNTS") {
    list = newUnitList({MM_UNIT_COUNTS});
  }
  // Any other units text leaves the image without a unit list from here.
  if (!list) return;
  SetUnitList(list);
  list->Release();
}

int32_t CQyOriginalImage::OnFrameAdded(CMMframe *frame) {
  if (!frame) return 0;
  MMseriesFrameLink *frameLink = MMgetSeriesFrameLink(frame);
  SLnode *node = frameLink ? frameLink->GetFrameNode() : nullptr;
  MMimageNodeLink *link = MMgetImageNodeLink(node);
  // Nodes count frame windows from 1, frames count from 0: frame index 0 asks for position 1.
  if (link && link->GetFrameWindowFlag(frameLink->GetFrameIndex() + 1)) {
    if (frame->UsesModalityLut())
      frame->GetStoredWindow()->Set(1, link->GetStoredWidth(), link->GetStoredCenter());
    else
      frame->GetStoredWindow()->Set(1, 0, 0);
  }
  if (frameLink) {
    // The order matters: the node's range is brought up to date first, then the rescale is
    // refreshed from it, and only then are the frame's minimum and maximum read for the series
    // range.
    frameLink->UpdateFrameRange();
    if (frame->GetModalityLut()) frameLink->RefreshModalityLut();
  }
  const float low = float(frame->GetMinValue()), high = float(frame->GetMaxValue());
  // Compared before the range is widened, or the answer would always be no change. A range of
  // -1000 to 500 and a frame of -200 to 900 give -1000 to 900 and the result 1.
  const bool changed = low < m_min || high > m_max;
  m_min = std::min(m_min, low);
  m_max = std::max(m_max, high);
  return changed ? 1 : 0;
}

int32_t CQyOriginalImage::RecomputeValueRange() {
  // Starting from the empty range lets the result shrink, which the widening in OnFrameAdded
  // cannot do. An empty list leaves the range inverted.
  float low = kNoMinimum, high = kNoMaximum;
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    if (!f) continue;
    low = std::min(low, float(f->GetMinValue()));
    high = std::max(high, float(f->GetMaxValue()));
  }
  if (low == m_min && high == m_max) return 0;
  m_min = low;
  m_max = high;
  return 1;
}

int32_t CQyOriginalImage::RefreshPixelRanges() {
  for (POSITION pos = GetHeadPosition(); pos;) {
    MMseriesFrameLink *f = MMgetSeriesFrameLink(static_cast<CMMframe *>(GetNext(pos)));
    // All nodes are marked before any range is read. In a single pass, a later frame of a
    // multi-frame node would mark the node again after an earlier frame had already been updated
    // from it.
    if (MMimageNodeLink *link = f ? MMgetImageNodeLink(f->GetFrameNode()) : nullptr)
      link->SetNeedsReload(true);
  }
  // RecomputeValueRange would replace the current range by the inverted one if the list were
  // empty.
  if (IsEmpty()) return 1;
  for (POSITION pos = GetHeadPosition(); pos;)
    if (MMseriesFrameLink *f = MMgetSeriesFrameLink(static_cast<CMMframe *>(GetNext(pos))))
      f->UpdateFrameRange();
  RecomputeValueRange();
  return 1;
}

int32_t CQyOriginalImage::ReloadImageInfo() {
  for (POSITION pos = GetHeadPosition(); pos;) {
    MMseriesFrameLink *f = MMgetSeriesFrameLink(static_cast<CMMframe *>(GetNext(pos)));
    MMimageNodeLink *link = f ? MMgetImageNodeLink(f->GetFrameNode()) : nullptr;
    // The first failure ends the walk, so marked nodes further down the list are not read by this
    // call.
    if (link && link->NeedsReload() && !link->LoadImageInfo()) return 0;
  }
  return 1;
}

void CQyOriginalImage::StoreFrameWindows() {
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *frame = static_cast<CMMframe *>(GetNext(pos));
    MMseriesFrameLink *f = MMgetSeriesFrameLink(frame);
    SLnode *node = f ? f->GetFrameNode() : nullptr;
    MMimageNodeLink *link = MMgetImageNodeLink(node);
    if (!link) continue;
    const int32_t position = f->GetFrameIndex() + 1;
    const CMMframeWindow *window = frame->GetStoredWindow();
    if (window->m_flag) {
      // A position without a flag gets one and goes on to store the window. With the flag set and
      // the same centre and width there is nothing to write, and the node must not become modified
      // for it.
      if (!link->GetFrameWindowFlag(position))
        link->SetFrameWindowFlag(1, position);
      else if (link->GetStoredCenter() == window->m_centre &&
               link->GetStoredWidth() == window->m_width)
        continue;
      link->SetStoredWindow(window->m_width, window->m_centre);
      node->SetModified(true);
    } else if (link->GetFrameWindowFlag(position)) {
      link->SetFrameWindowFlag(0, position);
      node->SetModified(true);
    }
  }
}

void CQyOriginalImage::OnDocumentClosing() {
  // Must come first: it is what marks nodes as modified, and the save check should find those
  // marks.
  StoreFrameWindows();
  MMcheckSaveOnClose(m_seriesNode);
}

void CQyOriginalImage::FreeFramePixels() {
  for (POSITION pos = GetHeadPosition(); pos;) {
    MMseriesFrameLink *f = MMgetSeriesFrameLink(static_cast<CMMframe *>(GetNext(pos)));
    // Called once per frame, not per node: a node with three frames in the list gets three calls.
    if (MMimageNodeLink *link = f ? MMgetImageNodeLink(f->GetFrameNode()) : nullptr)
      link->FreePixels(false);
  }
}

CMMframe *CQyOriginalImage::FindFrame(SLnode *imageNode, int32_t frameIndex) {
  // Resumes behind the last indexed frame. With 100 frames indexed and 20 appended since, only the
  // 20 are visited; with nothing new the loop does not run. A null place means that nothing is
  // indexed yet, so the walk starts at the head.
  POSITION pos = m_lastIndexed;
  if (pos)
    GetNext(pos);
  else
    pos = GetHeadPosition();
  try {
    while (pos) {
      const POSITION at = pos;
      auto *frame = static_cast<CMMframe *>(GetNext(pos));
      if (MMseriesFrameLink *f = MMgetSeriesFrameLink(frame))
        m_frameIndex.emplace(FrameKey{f->GetFrameNode(), f->GetFrameIndex()}, frame);
      // Moved on only after the entry is in. When memory runs out, the frame that failed is tried
      // again by the next look-up.
      m_lastIndexed = at;
    }
  } catch (const std::bad_alloc &) {
    // Without room for the index the frames are searched one by one.
    for (POSITION p = GetHeadPosition(); p;) {
      auto *frame = static_cast<CMMframe *>(GetNext(p));
      MMseriesFrameLink *f = MMgetSeriesFrameLink(frame);
      if (f && f->GetFrameNode() == imageNode && f->GetFrameIndex() == frameIndex) return frame;
    }
    return nullptr;
  }
  const auto found = m_frameIndex.find(FrameKey{imageNode, frameIndex});
  return found == m_frameIndex.end() ? nullptr : found->second;
}

int32_t CQyOriginalImage::SortFrames() {
  SortFramesAlongNormal();
  return 1;
}

int32_t CQyOriginalImage::GetMainAxis() {
  CMMframe *first = GetFrameAt(0);
  if (!first) return MM_AXIS_NONE;
  const int32_t axis = first->GetMainAxis();
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    // Null frames behind the first are passed over and do not count as a different axis.
    if (f && f->GetMainAxis() != axis) return MM_AXIS_NONE;
  }
  return axis;
}

GPobject *CQyOriginalImage::GetVolumeImage() {
  if (IsEmpty()) return nullptr;
  if (m_volume) return m_volume;
  // The volume takes its shape from the first frame: every frame must match
  // it, or the engine would read past a smaller frame's buffer.
  CMMframe *first = GetFrameAt(0);
  if (!first) return nullptr;
  const int32_t columns = first->GetColumns(), rows = first->GetRows();
  const char type = first->GetElementType();
  for (POSITION pos = GetHeadPosition(); pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    // Checked for all frames before anything is allocated, so a mixed series costs no volume and
    // no pixel images.
    if (!f || !f->IsFrameValid() || f->GetColumns() != columns || f->GetRows() != rows ||
        f->GetElementType() != type)
      return nullptr;
  }
  GPobject *volume = GPnewObject(GP_KIND_IMAGE, "Image");
  if (!volume) return nullptr;
  const int32_t count = int32_t(GetCount());
  bool ok = GPallocObject(volume, columns, rows, 0, count, type, 0) == 0;
  int32_t attached = 0;
  for (POSITION pos = GetHeadPosition(); ok && pos;) {
    auto *f = static_cast<CMMframe *>(GetNext(pos));
    GPobject *pixels = f->GetPixelImage();
    // Counts the frames asked so far and is also the 1-based position at which the frame's data
    // enters the volume.
    ++attached;  // its pixel image is freed on failure too
    void *data = pixels ? GPgetFrameData(pixels, 1) : nullptr;
    // Checked again on the pixel image itself, which has the sizes of the node's buffers, whereas
    // the first pass may have seen those of the image record. The volume only points at this data,
    // so the frames' pixel images have to outlive it.
    ok = data && GPgetWidth(pixels) == columns && GPgetHeight(pixels) == rows &&
         GPgetElementType(pixels) == type && GPattachFrameData(volume, attached, data) == 1;
  }
  if (!ok) {
    int32_t k = 0;
    // If the third frame fails, attached is 3 and the first three frames are freed, the failing
    // one included; later ones were never asked. A failed allocation leaves attached at 0 and
    // frees none.
    for (POSITION pos = GetHeadPosition(); pos && k < attached; ++k)
      static_cast<CMMframe *>(GetNext(pos))->FreePixelImage();
    GPfreeObject(volume);
    return nullptr;
  }
  m_volume = volume;
  return m_volume;
}

void CQyOriginalImage::FreeVolumeImage() {
  if (IsEmpty() || !m_volume) return;
  for (POSITION pos = GetHeadPosition(); pos;)
    if (auto *f = static_cast<CMMframe *>(GetNext(pos))) f->FreePixelImage();
  GPfreeObjectData(m_volume);
  GPfreeObject(m_volume);
  // Cleared so that the next GetVolumeImage builds a new volume.
  m_volume = nullptr;
}

void MMsetDisplaySessionRules(MMdisplaySessionRules *rules) { g_sessionRules = rules; }

MMdisplaySessionRules *MMgetDisplaySessionRules() { return g_sessionRules; }

void CQyOriginalImage::CloseSeriesWindow() {
  auto *series = dynamic_cast<CMMseriesNode *>(m_seriesNode);
  if (series && series->GetDocument()) series->GetDocument()->SetClosing();
  // The document may release this image for the last time: nothing of it
  // is touched after the close.
  if (series) series->CloseDocument();
  // Reads no member, as this object may be gone by now. The windows are tiled again even when
  // there was no series node to close.
  if (MMshell *shell = MMgetShell()) shell->TileChildWindows(-1, -1);
}

int32_t CQyOriginalImage::MatchDisplaySession(MMdisplaySessionContext *context) {
  if (!context) return 0;
  CString modality, bodyPart, callingAe, description;
  seriesOB *series = shownSeries(m_seriesNode);
  // The results are ignored on purpose of the match: a text that cannot be read takes part as an
  // empty one, and an acquisition type that cannot be read as 0.
  seriesText(series, IoNseriesModality, modality);
  seriesText(series, IoNseriesBodyPart, bodyPart);
  seriesText(series, kCallingAe, callingAe);
  seriesText(series, IoNseriesDescription, description);
  int32_t acquisitionType = 0;
  if (series && OBseriesVaGet(series, kAcquisitionType, &acquisitionType, 0) != OB_OK)
    acquisitionType = 0;
  if (g_sessionRules) {
    if (const CMMdisplaySessionValues *rule =
            g_sessionRules->Match(modality.GetString(), acquisitionType, bodyPart.GetString(),
                                  callingAe.GetString(), description.GetString())) {
      // The values are copied, so the context does not depend on the rule afterwards.
      context->CopyFrom(*rule);
      return 1;
    }
  }
  // Modalities other than CT and MR get the default preset's text here too, the same text as the
  // prescale below. The context is thus filled even though the result is 0.
  const unsigned textInfo = modality == "CT"   ? kMMstrCtTextInfo
                            : modality == "MR" ? kMMstrMrTextInfo
                                               : kMMstrDefaultPreset;
  context->SetImInformation(MMloadText(textInfo));
  context->SetPrescale(MMloadText(kMMstrDefaultPreset));
  return 0;
}
