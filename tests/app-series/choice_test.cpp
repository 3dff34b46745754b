// Which series template a series opens in, by the templates registered and
// the template its images ask for.
#include <gtest/gtest.h>

#include <vector>

#include "Ob_db/Db/DBrecords.h"
#include "app/QySeriesDocTemplate.h"
#include "app/QyWinDoc.h"
#include "viewer/model/MMnodeLinks.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMstudyNode.h"

namespace {

// An image node that asks for a template once its photometric is known.
class AskingImage : public SLnode, public MMimageNodeLink {
 public:
  AskingImage(int32_t photometric, int32_t templateId)
      : m_photometric(photometric), m_templateId(templateId) {}
  int32_t GetObjectType() override { return DB_Image; }
  // These overrides return fixed values or do nothing, so two image nodes can differ only in the
  // photometric and template id given to the constructor.
  bool HasMultipleFrames() override { return false; }
  int32_t GetFrameWindowFlag(int32_t) const override { return 0; }
  void SetFrameWindowFlag(int32_t, int32_t) override {}
  float GetStoredWidth() const override { return 0; }
  float GetStoredCenter() const override { return 0; }
  int32_t SetStoredWindow(float, float) override { return 0; }
  bool IsFileOpen() const override { return false; }
  void SetNeedsReload(bool) override {}
  int32_t LoadImageInfo() override { return 0; }
  bool NeedsReload() const override { return false; }
  void FreePixels(bool) override {}
  // The rows use 0 for an unknown photometric; such an image has no say in the choice, whatever
  // template id it carries.
  int32_t GetPhotometric() const override { return m_photometric; }
  int32_t GetDocTemplateId() const override { return m_templateId; }

 private:
  int32_t m_photometric, m_templateId;
};

struct Image {
  int32_t photometric, templateId;
};

struct Row {
  const char *what;
  std::vector<UINT> registered;  // 0: a template of the platform's own class
  std::vector<Image> images;
  int chosen;  // index into registered, -1: none
};

TEST(TemplateChoice, BestMatchFirstOfEquals) {
  // In the row {130, 131} without images the series wants 129, which is not registered; both
  // templates then match equally as foreign and index 0 wins. With images {0, 131} and {2, 130}
  // the first is passed over, so 130 at index 1 is chosen.
  const Row rows[] = {
      {"no image: grey-scale", {129, 130, 131}, {}, 0},
      {"grey image", {129, 130, 131}, {{1, 129}}, 0},
      {"colour image", {129, 130, 131}, {{2, 130}}, 1},
      {"an image asking for 131 beats 129 and 130", {129, 130, 131}, {{2, 131}}, 2},
      {"the first image with a photometric decides", {129, 130, 131}, {{0, 131}, {2, 130}}, 1},
      {"unknown photometric everywhere: grey-scale", {129, 130, 131}, {{0, 130}}, 0},
      {"no template asked for: the first of equals", {130, 131}, {}, 0},
      {"equal ids: the first registered", {130, 130, 129}, {{2, 130}}, 0},
      {"order of registration does not matter for a native one", {131, 130, 129}, {{1, 129}}, 2},
      {"other templates are skipped", {0, 131}, {{2, 131}}, 1},
      {"only other templates: none", {0}, {}, -1},
      {"none registered: none", {}, {}, -1},
  };
  for (const Row &r : rows) {
    // A new application for each row keeps the templates of earlier rows out of the choice.
    CWinApp app;
    std::vector<CDocTemplate *> made;
    for (UINT id : r.registered) {
      // The cast gives both branches of the conditional one pointer type. The plain template
      // carries id 129, the grey-scale one, so the row {0} shows that a matching id alone does not
      // get a template chosen.
      CDocTemplate *t = id ? static_cast<CDocTemplate *>(new CSeriesDocTemplate(
                                 id, RUNTIME_CLASS(CQyWinDoc), nullptr, nullptr, 0))
                           : new CMultiDocTemplate(129, RUNTIME_CLASS(CQyWinDoc), nullptr, nullptr);
      app.AddDocTemplate(t);
      made.push_back(t);
    }
    auto *study = new CMMstudyNode;
    auto *series = new CMMseriesNode;
    study->AddLast(series, true);
    for (const Image &i : r.images)
      series->AddLast(new AskingImage(i.photometric, i.templateId), true);
    CSeriesDocTemplate *chosen = CSeriesDocTemplate::ChooseTemplate(&app, series);
    // The negative case is tested first because -1 converted to size_t would index far outside the
    // vector.
    EXPECT_EQ(chosen, r.chosen < 0 ? nullptr : made[size_t(r.chosen)]) << r.what;
    for (size_t k = 0; k < made.size(); ++k) {
      auto *t = dynamic_cast<CSeriesDocTemplate *>(made[k]);
      if (!t) continue;
      // A non-null start value makes the check below prove that MatchSeries itself cleared the
      // pointer.
      CDocument *match = reinterpret_cast<CDocument *>(1);
      const auto confidence = t->MatchSeries(series, match);
      EXPECT_EQ(match, nullptr) << r.what;
      // Each series template is scored by itself, not just the chosen one: for the grey image, 129
      // must answer native and 130 and 131 foreign. With equal ids both answer native, so only
      // registration order separates them.
      EXPECT_EQ(confidence, UINT(series->GetDocTemplateId()) == t->GetResourceID()
                                ? CDocTemplate::yesAttemptNative
                                : CDocTemplate::yesAttemptForeign)
          << r.what << " " << k;
    }
    study->Remove();
  }
}

}  // namespace
