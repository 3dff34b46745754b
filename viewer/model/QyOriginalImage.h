// The series image of the viewer: the frames of every image node of one
// series node, answering the series, study and patient questions from the
// nodes' OB records, with the series' value range, its modality extras and
// pixel units (SUV for PET), and all frames as one engine volume on request.
// UI thread only.
//
// Ownership: holds one node reference on the series node; owns its frames
// (the list deletes them) and its volume image. The series node's reference
// on it is forgotten when it goes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "viewer/model/QyOriginalFrame.h"
#include "viewer/model/MMdisplayHost.h"

class SLnode;

// The rules the series images match (not owned; null: none, nothing fits).
void MMsetDisplaySessionRules(MMdisplaySessionRules *rules);
MMdisplaySessionRules *MMgetDisplaySessionRules();

// "Name, description" of a series node for its window (the scanning sequence
// when there is no description); the name alone when both are empty.
void MMgetSeriesTitle(SLnode *seriesNode, CString &title);

class CQyOriginalImage : public CQySeriesImage {
 public:
  // docTemplateId: the series' document template (129 grey-scale).
  CQyOriginalImage(SLnode *seriesNode, int32_t docTemplateId);
  ~CQyOriginalImage() override;

  int32_t IsOriginal() override { return 1; }
  int32_t IsLossy() override { return (m_flags & kLossy) ? 1 : 0; }
  void SetLossy() override { m_flags |= kLossy; }
  SLnode *GetPatientNode() override;
  SLnode *GetStudyNode() override;
  SLnode *GetSeriesNode() const { return m_seriesNode; }
  int32_t GetFrameOfReferenceUID(CString &uid) override;
  // The series date at 00:00:00; 1000-01-01 when it has none.
  COleDateTime GetSeriesDate() override;
  // The patient and study values below, the modality and the body part are
  // those of the first image's own file where the study list keeps its
  // records, else the series node's records'.
  // Centimetres from the study's size; -1 without study record.
  double GetPatientSize() override;
  // Real kilograms from the study's weight code; -1 without study record.
  double GetPatientWeight() override;
  int32_t GetPatientSex(CString &sex) override;
  int32_t GetSeriesInstanceUID(CString &uid) override;
  // The frames in the list; for an empty list the frames the image nodes
  // announce.
  int32_t GetFrameCount() override;
  // The frames of the image nodes that have frames.
  int32_t GetAvailableFrameCount() override;
  // Stops at the image node that brings the count to count.
  bool HasAvailableFrames(int32_t count) override;
  int32_t GetModality(CString &modality) override;
  int32_t GetBodyPart(CString &bodyPart) override;
  double GetMinValue() override { return m_min; }
  double GetMaxValue() override { return m_max; }
  int32_t HasOpenFiles() override;
  int32_t GetSeriesTitle(CString &title) override;
  int32_t RefreshPixelRanges() override;
  // Null unless every frame has valid pixels of the first frame's columns,
  // rows and element type.
  GPobject *GetVolumeImage() override;
  void FreeVolumeImage() override;

  // Image nodes that have frames or are still being read; that have frames.
  int32_t GetDisplayableImageCount();
  int32_t GetAvailableImageCount();
  // Rebuilds the stack record. 1.
  int32_t SortFrames();
  // The main axis all frames share; 0 when two differ or the first is null.
  int32_t GetMainAxis();
  // A frame the document added: its stored window from its node, then the
  // series range widened. 1 when the range changed.
  int32_t OnFrameAdded(CMMframe *frame);
  // The series range over all frames from scratch: 1 when it changed.
  int32_t RecomputeValueRange();
  // Reads the image information of the nodes marked for it; 1 when all did.
  int32_t ReloadImageInfo();
  // The frames' own windows into their nodes, which become modified.
  void StoreFrameWindows();
  // The windows stored, then the study's save-on-close check.
  void OnDocumentClosing();
  // One pixel reference of every frame's node dropped.
  void FreeFramePixels();
  // The first frame of the node and index, or null. Frames are only ever
  // appended while the image lives: the frames indexed so far stay as they
  // are, and each look-up indexes only those added since.
  CMMframe *FindFrame(SLnode *imageNode, int32_t frameIndex);
  // Marks the series' document as closing, closes it and re-tiles the
  // main frame's windows.
  void CloseSeriesWindow();
  // The first display-session rule that fits the series goes into context
  // (1); else the defaults by modality (0).
  int32_t MatchDisplaySession(MMdisplaySessionContext *context);

 private:
  enum : uint32_t { kLossy = 1 };
  void LoadExtraInfos();
  void LoadPetInfos(int32_t pixelUnit);

  struct FrameKey {
    SLnode *node;
    int32_t index;
    bool operator==(const FrameKey &o) const { return node == o.node && index == o.index; }
  };
  struct FrameKeyHash {
    size_t operator()(const FrameKey &k) const {
      return std::hash<const void *>()(k.node) ^
             (size_t(uint32_t(k.index)) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<FrameKey, CMMframe *, FrameKeyHash> m_frameIndex;
  POSITION m_lastIndexed = nullptr;  // the last frame in m_frameIndex

  SLnode *m_seriesNode;
  float m_min;
  float m_max;
  GPobject *m_volume = nullptr;
  uint32_t m_flags = 0;
};
