// Text lines and their tokens: parsing, hostile formats, viewer variables of
// a tile, information variables read from records, dates and times.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "irc_fixture.h"
#include "objects/IOcatalogue.h"
#include "objects/IOvariables.h"
#include "Ob_db/Db/DBalloc.h"
#include "objects/OBhub.h"
#include "viewer/model/MMextraInfos.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer/textinfo/MMtextLine.h"

namespace {

using irctest::IrcFrame;

// A series image of a number of frames, with the fields the variables read.
class TextImage : public CMMimage {
 public:
  int32_t IsLossy() override { return lossy; }
  SLnode *GetPatientNode() override { return nullptr; }
  SLnode *GetStudyNode() override { return nullptr; }
  int32_t GetFrameCount() override { return frames; }
  int32_t GetAvailableFrameCount() override { return frames; }
  double GetMinValue() override { return 0; }
  double GetMaxValue() override { return 0; }
  int32_t HasOpenFiles() override { return 0; }
  int32_t RefreshPixelRanges() override { return 0; }
  int32_t GetModality(CString &m) override {
    m = modality.c_str();
    return !modality.empty();
  }
  int32_t GetSeriesTitle(CString &t) override {
    t = "Series 1";
    return 1;
  }
  // The stack record is made on the first call and reused after that, so a second call in the same
  // test only changes the axis. Until SetAxis runs, this class leaves the image's stack as the
  // base class set it.
  void SetAxis(int32_t axis) {
    if (!m_stack) m_stack = new MMstackRecord;
    m_stack->axis = axis;
  }
  // These defaults show up in the expected strings: 12 is the number after the slash in "3/12",
  // and lossy 0 gives an empty $VarIsLossy$. An empty modality makes GetModality return 0, which
  // reports that there is none.
  int32_t lossy = 0, frames = 12;
  std::string modality = "CT";
};

// Parses and evaluates in one step with a fresh line and a fresh output string, so no state passes
// from one check to the next. The result of SetText is not looked at: text that holds no valid
// token simply comes out as it went in.
std::string evaluate(const char *text, const CMMtextInfoContext &c) {
  CMMtextLine line;
  line.SetText(text);
  std::string out;
  line.Evaluate(c, out);
  return out;
}

// Ties an image, a frame and a tile together for one test. The frame is given the address of the
// image, and the destructor body runs before the members are destroyed, so the image is still
// there while the tile is released and then the frame deleted. Keep that order: the tile goes
// before the frame it was made on.
struct TextTile {
  TextImage image;
  IrcFrame *frame;
  CIrc *tile;
  CMMtextInfoContext context;
  TextTile() {
    frame = new IrcFrame(4, 3, {}, 'S', &image);
    tile = irctest::tileOn(frame, 4, 3);
    context.SetTile(tile);
  }
  ~TextTile() {
    tile->Release();
    delete frame;
  }
};

// Pieces are the literal texts around the tokens, so a line with n tokens has n + 1 pieces, some
// of them empty. The first case has three tokens and four pieces, the last one "" because the line
// ends with a token. A pair of dollar signs that does not enclose a valid token stays inside its
// piece, dollars included.
TEST(TextLine, TokensAndPieces) {
  struct Case {
    const char *text;
    std::vector<std::string> pieces;
    int tokens;
  } cases[] = {
      {"Im $VarImageNumber$/$VarNumberOfImages$, #$VarDicomImageNumber$",
       {"Im ", "/", ", #", ""},
       3},
      {"$#IoNsliceLocation$", {"", ""}, 1},
      {"costs $5 and $6", {"costs $5 and $6"}, 0},  // no variable between them
      {"$IoNnoSuchName$ x", {"$IoNnoSuchName$ x"}, 0},
      {"$Var$", {"$Var$"}, 0},                        // too short a name
      {"a $VarZoomFactor", {"a $VarZoomFactor"}, 0},  // unclosed
      {"", {""}, 0},
  };
  for (const Case &c : cases) {
    CMMtextLine line;
    ASSERT_TRUE(line.SetText(c.text));
    EXPECT_EQ(line.GetPieces(), c.pieces) << c.text;
    EXPECT_EQ(int(line.GetTokens().size()), c.tokens) << c.text;
    EXPECT_EQ(line.GetText(), c.text);
  }
  // Null text is accepted and treated like "": one empty piece, which keeps the rule of n + 1
  // pieces for zero tokens.
  CMMtextLine empty;
  EXPECT_TRUE(empty.SetText(nullptr));
  EXPECT_EQ(empty.GetPieces().size(), 1u);
}

// Checks the parts of a token between its dollars: an optional "#" for suppression, an optional
// prefix in brackets, the name, and then a suffix in brackets or a printf-like format that starts
// at the "%". A "]" that belongs to a prefix is written with a backslash before it, so "[a\]b]"
// gives the prefix "a]b".
TEST(TextToken, Syntax) {
  struct Case {
    const char *text;
    int ok;
    int kind, suppress;
    const char *prefix, *suffix, *format;
  } cases[] = {
      {"$#IoNsliceLocation$", 1, CMMtextToken::KindIoN, 1, "", "", ""},
      {"$[W ]VarWindowWidth$", 1, CMMtextToken::KindVariable, 0, "W ", "", ""},
      {"$[a\\]b]VarZoomFactor%.1f$", 1, CMMtextToken::KindVariable, 0, "a]b", "", "%.1f"},
      {"$VarZoomFactor[ x]$", 1, CMMtextToken::KindVariable, 0, "", " x", ""},
      {"$#[(]VarModality[)]$", 1, CMMtextToken::KindVariable, 1, "(", ")", ""},
      {"$VarUnknown$", 1, CMMtextToken::KindVariable, 0, "", "", ""},
      {"$[unclosed VarZoomFactor$", 0, 0, 0, "", "", ""},
      {"$[x]ab$", 0, 0, 0, "", "", ""},  // the "]" too close to the end
      {"$ab[x]$", 0, 0, 0, "", "", ""},  // the "[" before index 3
      {"$VarNoSuch$", 0, 0, 0, "", "", ""},
      {"$Foo12345$", 0, 0, 0, "", "", ""},
      {"$#$", 0, 0, 0, "", "", ""},
      {"$$", 0, 0, 0, "", "", ""},
  };
  for (const Case &c : cases) {
    CMMtextToken t;
    ASSERT_EQ(t.Parse(c.text), c.ok) << c.text;
    // For a rejected token only the return value is part of the rule; its fields are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(t.GetKind(), c.kind) << c.text;
    EXPECT_EQ(t.GetSuppress(), c.suppress) << c.text;
    EXPECT_EQ(t.GetPrefix(), c.prefix) << c.text;
    EXPECT_EQ(t.GetSuffix(), c.suffix) << c.text;
    EXPECT_EQ(t.GetFormat(), c.format) << c.text;
  }
}

// A format is accepted when it holds exactly one conversion that suits the value's kind: 'i' for
// integers, 'r' for reals, 's' for strings. "%%" is plain text and does not count, so "%-20s%%"
// passes while "%%" alone fails. Lengths such as "%ld", a "*" width, numbered arguments and very
// large widths or precisions are refused, since the format is applied to a single value of a fixed
// type.
TEST(TextToken, OnlySafeFormatsAreUsed) {
  struct Case {
    const char *format;
    char kind;
    bool safe;
  } cases[] = {
      {"%d", 'i', true},       {"%05d", 'i', true},    {"%-3X", 'i', true},    {"%.1f", 'r', true},
      {"%12.2e", 'r', true},   {"%s", 's', true},      {"%-20s%%", 's', true}, {"%n", 'i', false},
      {"%s", 'i', false},      {"%s", 'r', false},     {"%d", 's', false},     {"%*d", 'i', false},
      {"%99999d", 'i', false}, {"%.999f", 'r', false}, {"%d %d", 'i', false},  {"%1$d", 'i', false},
      {"%ld", 'i', false},     {"%", 'i', false},      {"%%", 'i', false},     {"%f", 'i', false},
      {"%d%n", 'i', false},
  };
  for (const Case &c : cases) EXPECT_EQ(MMisSafeFormat(c.format, c.kind), c.safe) << c.format;

  // Hostile formats fall back to the type's default, under the sanitizers.
  TextTile t;
  // A zoom of 2 gives "2.000" by the default of three decimals and "2.0" by "%.1f", so the two
  // results tell whether the format of the token was used or replaced.
  t.tile->SetZoom(2.0f);
  EXPECT_EQ(evaluate("$VarZoomFactor$", t.context), "2.000");
  EXPECT_EQ(evaluate("$VarZoomFactor%.1f$", t.context), "2.0");
  for (const char *hostile : {"%n", "%s", "%*d", "%99999f", "%f%f", "%.f%n"})
    EXPECT_EQ(evaluate((std::string("$VarZoomFactor") + hostile + "$").c_str(), t.context), "2.000")
        << hostile;
  // An integer printed through "%s" would be taken for a pointer, so the default must step in and
  // give "0". The "%03d" case proves that a fitting format is still obeyed.
  EXPECT_EQ(evaluate("$VarMRshotNumber%s$", t.context), "0");
  EXPECT_EQ(evaluate("$VarMRshotNumber%n$", t.context), "0");
  EXPECT_EQ(evaluate("$VarMRshotNumber%03d$", t.context), "000");
  struct Text : CMMircAttachment {
    std::string GetText() const override { return "Ab"; }
  };
  // The test drops its own reference right after SetAttachment. The evaluations below still read
  // the text, so they depend on the tile holding a reference of its own.
  auto *text = new Text;
  t.tile->SetAttachment(text);
  text->Release();
  // The bar after the token makes trailing blanks visible: "Ab" padded to four places gives two
  // blanks before it. The refused formats below give "Ab" without padding.
  EXPECT_EQ(evaluate("$VarCustomString%-4s$|", t.context), "Ab  |");
  EXPECT_EQ(evaluate("$VarCustomString%d$|", t.context), "Ab|");
  EXPECT_EQ(evaluate("$VarCustomString%s%s$|", t.context), "Ab|");
}

TEST(TextVariables, OfATile) {
  TextTile t;
  // The place in the series and the number from the file get different values, 3 and 7, so that
  // mixing up the two variables would show.
  t.tile->m_imageNumber = 3;
  t.frame->imageNumber = 7;
  const char *line = "Im $VarImageNumber$/$VarNumberOfImages$, #$VarDicomImageNumber$";
  EXPECT_EQ(evaluate(line, t.context), "Im 3/12, #7");
  // A column number other than 0 is added after a colon, which turns "3" into "3:2".
  t.tile->m_columnNumber = 2;
  EXPECT_EQ(evaluate(line, t.context), "Im 3:2/12, #7");
  // Places past 16 bits.
  t.tile->m_imageNumber = 100000;
  t.tile->m_columnNumber = 65536;
  EXPECT_EQ(evaluate(line, t.context), "Im 100000:65536/12, #7");
  // An image number of 0 means no place, and the value is empty even though the column number is
  // still 65536 from the step above.
  t.tile->m_imageNumber = 0;
  EXPECT_EQ(evaluate("[$VarImageNumber$]", t.context), "[]");

  EXPECT_EQ(evaluate("$VarNbColumnsXLines$ $VarPixelType$ $VarModality$", t.context), "4x3 RGB CT");
  t.frame->photometric = MM_PHOTOMETRIC_PALETTE;
  EXPECT_EQ(evaluate("$VarPixelType$", t.context), "16b");
  t.frame->photometric = MM_PHOTOMETRIC_MONOCHROME2;
  t.frame->SetIntercept(0);
  EXPECT_EQ(evaluate("$VarPixelType$", t.context), "16b");
  // No page is set, so both variables are empty and only the literal slash is left.
  EXPECT_EQ(evaluate("$VarCurPage$/$VarNbPages$", t.context), "/");
  EXPECT_EQ(evaluate("$VarIsLossy$", t.context), "");
  t.image.lossy = 1;
  EXPECT_NE(evaluate("$VarIsLossy$", t.context), "");
  EXPECT_EQ(evaluate("$VarImageTitle$", t.context), "Series 1");
  // Axis 2 has the label "SAG". The value 9 below stands for an axis without a label and must give
  // an empty text.
  t.image.SetAxis(2);
  EXPECT_EQ(evaluate("$VarTomoOrientationShort$", t.context), "SAG");
  t.image.SetAxis(9);
  EXPECT_EQ(evaluate("$VarTomoOrientationShort$", t.context), "");

  // The window has centre 40 and width 400. Its lower end is 40 - 400 / 2 = -160, and its upper
  // end is -160 + 400 - 1 = 239, because the width counts both end values.
  irctest::setWindow(t.tile, 40, 400);
  EXPECT_EQ(evaluate("$VarWindowWidth$/$VarWindowCenter$", t.context), "400/40");
  EXPECT_EQ(evaluate("$VarWindowLevels$", t.context), "W 400 / C 40");
  EXPECT_EQ(evaluate("$VarImageMin$..$VarImageMax$", t.context), "-160..239");
  SIZE s = t.tile->GetZoomedSize();
  EXPECT_EQ(evaluate("$VarDisplayMatrix$", t.context),
            std::to_string(s.cx) + "x" + std::to_string(s.cy));

  auto *pet = new CMMextraImageInfosPET;
  // The dose is stored in Bq: 370e6 divided by 1e6 gives 370.000 MBq. The expected 9.99 mCi fits a
  // factor of 0.027 mCi per MBq, as 370 x 0.027 = 9.99; dividing by 37 would print 10.00.
  pet->SetFloat(MM_EXTRA_TOTAL_DOSE, 370e6f);
  t.image.SetExtraInfos(pet);
  pet->Release();
  EXPECT_EQ(evaluate("$VarPETtotalDose_MBq$", t.context), "370.000");
  EXPECT_EQ(evaluate("$VarPETtotalDose_mCi%.2f$", t.context), "9.99");
}

TEST(TextVariables, MissingTileOrWindowGiveEmptyValues) {
  // This context has neither tile nor records. The shot number, for one, must then be empty, while
  // with a tile it prints "0" in the format test above.
  CMMtextInfoContext none;
  for (const char *text : {"$VarWindowWidth$", "$VarImageNumber$", "$VarZoomFactor$",
                           "$VarDicomImageNumber$", "$VarModality$", "$VarSliceLocation$",
                           "$VarCustomString$", "$VarPatientAge$", "$VarMRshotNumber$"})
    EXPECT_EQ(evaluate(text, none), "") << text;
  // Suppressed with a prefix: neither prefix nor value.
  EXPECT_EQ(evaluate("($#[W: ]VarWindowWidth$)", none), "()");
  // Not suppressed: the prefix alone.
  EXPECT_EQ(evaluate("($[W: ]VarWindowWidth$)", none), "(W: )");
}

// The records an information variable reads, released at the end.
struct Records {
  IOobject o;
  Records() {
    // The object is initialised before the four record pointers are set, so that the
    // initialisation cannot overwrite them. The destructor frees the same four records, and a
    // context that was given this object must not be evaluated after that.
    IOinitObject(&o);
    o.patient = DBallocPatient();
    o.study = DBallocStudy();
    o.series = DBallocSeries();
    o.image = DBallocImage();
  }
  ~Records() {
    OBobjectFree(o.patient);
    OBobjectFree(o.study);
    OBobjectFree(o.series);
    OBobjectFree(o.image);
  }
};

TEST(TextVariables, InformationVariablesFromRecords) {
  // Decimal points and some strftime output depend on the locale. The "C" locale pins them down,
  // so that the expected strings hold on every machine.
  std::setlocale(LC_ALL, "C");
  Records r;
  // Times and dates are kept as text in the record and parsed on evaluation. The fraction ".25" is
  // dropped. Further down, missing seconds count as 00, while "1430" without colons and the hour
  // 25 give an empty value.
  std::strcpy(r.o.image->imageTime, "14:30:52.25");
  std::strcpy(r.o.image->imageDate, "05-MAR-2024");
  r.o.image->imageNumber = 42;
  CMMtextInfoContext c;
  c.SetRecords(&r.o);
  EXPECT_EQ(evaluate("$IoNimageTime$", c), "14:30:52");
  EXPECT_EQ(evaluate("$IoNimageTime%H.%M$", c), "14.30");
  std::strcpy(r.o.image->imageTime, "1430");
  EXPECT_EQ(evaluate("[$IoNimageTime$]", c), "[]");
  std::strcpy(r.o.image->imageTime, "14:30");
  EXPECT_EQ(evaluate("$IoNimageTime$", c), "14:30:00");
  std::strcpy(r.o.image->imageTime, "25:00:00");
  EXPECT_EQ(evaluate("[$IoNimageTime$]", c), "[]");
  EXPECT_EQ(evaluate("$IoNimageDate%d.%m.%Y$", c), "05.03.2024");
  EXPECT_EQ(evaluate("$IoNimageDate$", c), "03/05/24");
  // A date format of the file goes through a bounded strftime.
  std::string longFormat;
  // 150 times "%Y" asks for 600 characters of output. A result that does not fit is given up as a
  // whole: the value is empty and not a cut-off row of years.
  for (int i = 0; i < 150; ++i) longFormat += "%Y";
  EXPECT_EQ(evaluate(("$IoNimageDate" + longFormat + "$").c_str(), c), "");
  EXPECT_EQ(evaluate("#$IoNimageNumber$ $IoNimageNumber%04d$", c), "#42 0042");
  EXPECT_EQ(evaluate("$IoNimageNumber%s$", c), "42");
  // With the value 0 the "#" decides: the suppressed form shows nothing, the plain form shows "0".
  r.o.image->imageNumber = 0;
  EXPECT_EQ(evaluate("[$#IoNimageNumber$]", c), "[]");
  EXPECT_EQ(evaluate("[$IoNimageNumber$]", c), "[0]");
}

// The shipped position line: a given z of 0 is a place and shows, a file
// without a position shows no line; other reals at 0 stay suppressed. A z
// that rounds to zero shows as zero, without a sign.
TEST(TextVariables, GivenPositionZeroShows) {
  std::setlocale(LC_ALL, "C");
  Records r;
  CMMtextInfoContext c;
  c.SetRecords(&r.o);
  // The brackets outside the dollars are literal and remain when the line is suppressed, so "[]"
  // proves that prefix, value and suffix went together.
  const char line[] = "[$#[Z ]IoNimagePositionZ%.1f[ mm]$]";
  struct Case {
    float z;
    int32_t flags;
    const char *shown;
  } cases[] = {
      {0.0f, 0, "[Z 0.0 mm]"},   {2.0f, 0, "[Z 2.0 mm]"},
      {-0.04f, 0, "[Z 0.0 mm]"}, {-0.01f, 0, "[Z 0.0 mm]"},
      {-0.0f, 0, "[Z 0.0 mm]"},  {-0.06f, 0, "[Z -0.1 mm]"},
      {0.04f, 0, "[Z 0.0 mm]"},  {0.0f, OB_IMAGE_NO_POSITION, "[]"},
  };
  // The flag, not the value, tells a given 0 from a missing position. Plain "%.1f" would print
  // -0.04 as "-0.0", so the sign has to go once the rounded value is zero; -0.06 rounds to -0.1
  // and keeps it.
  for (const Case &k : cases) {
    r.o.image->positionZ = k.z;
    r.o.image->flags = k.flags;
    EXPECT_EQ(evaluate(line, c), k.shown) << k.z << " flags " << k.flags;
  }
  r.o.image->flags = 0;
  // The flags are cleared first, so the empty result comes from the thickness being 0: the
  // exception for a given zero covers the position and not this field.
  r.o.image->sliceThickness = 0;
  EXPECT_EQ(evaluate("[$#IoNsliceThickness$]", c), "[]");
}

TEST(TextVariables, SliceLocationOnTheFramesAxis) {
  Records r;
  CMMtextInfoContext c;
  c.SetRecords(&r.o);
  TextTile t;
  t.context.SetRecords(&r.o);
  const int32_t code = IOgetIoNcode("IoNsliceLocation");
  ASSERT_GE(code, 0);
  IoNstruct *d = nullptr;
  ASSERT_EQ(IOgetIoNstruct(code, &d), 0);
  // The slice location lives in an image record field; set it through the
  // catalogue's own writer when there is one, else skip.
  r.o.image->sliceLocation = -12.34f;
  // Rows along x and columns along y make the slice normal run along z, which gives the label
  // "AX". The orientation is set on the tile's frame, while the location itself comes from the
  // image record.
  MMvec3 row = {1, 0, 0}, column = {0, 1, 0};
  auto *o = new CMMimageOrientation(row, column);
  t.frame->SetOrientation(o);
  o->Release();
  // The file's value rounded once, to one decimal; a location shown as
  // 0.0 has the side of 0, whichever way it rounds; 0 and a value not a
  // number show no line.
  const struct {
    float location;
    const char *shown;
  } cases[] = {
      {-12.34f, "[AX F 12.3 mm]"}, {-0.04f, "[AX H 0.0 mm]"},
      {-0.06f, "[AX F 0.1 mm]"},   {0.0496f, "[AX H 0.0 mm]"},
      {-0.0496f, "[AX H 0.0 mm]"}, {0.4496f, "[AX H 0.4 mm]"},
      {-7.4496f, "[AX F 7.4 mm]"}, {0.0f, "[]"},
      {std::nanf(""), "[]"},
  };
  // Rounding in two steps would be caught here: 0.4496 taken to 0.45 and then to 0.5 is wrong, one
  // step gives 0.4. The sign is shown as a letter, H for positive and F for negative, with the
  // magnitude after it, so -7.4496 reads "F 7.4".
  for (const auto &k : cases) {
    r.o.image->sliceLocation = k.location;
    EXPECT_EQ(evaluate("[$VarSliceLocation$]", t.context), k.shown) << k.location;
  }
}

TEST(TextBlocks, EvaluateJoinsLinesAndOnlyTextBlocks) {
  // The null pointer ends the list of lines. The empty second line keeps its place in the output,
  // and the page variable is empty without a tile, which leaves "b" on the third line.
  const char *lines[] = {"a", "", "$VarCurPage$b", nullptr};
  CMMtextInfoBlock *b = CMMtextInfoBlock::CreateDefault("B", 0, 0, 0, 0, lines);
  CMMtextInfoContext c;
  std::string out;
  b->Evaluate(c, out);
  EXPECT_EQ(out, "a\r\n\r\nb");
  // The output string still holds the text of the first call, so the empty result shows that
  // Evaluate clears it even when the block type has no text to give.
  b->SetType(CMMtextInfoBlock::TypeTag);
  b->Evaluate(c, out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(b->GetOwnerDraw(c), nullptr);
  delete b;
}

// Owner drawing needs the right block type, records in the context and a phase direction in those
// records. The steps add one condition at a time, and each must still return null, so a caller has
// to be ready for null from a block of the right type.
TEST(TextBlocks, OwnerDrawnMarkNeedsTheImageRecord) {
  Records r;
  CMMtextInfoContext c;
  const char *rowLine[] = {"$VarMRphaseEncodingRow$", nullptr};
  CMMtextInfoBlock *row = CMMtextInfoBlock::CreateDefault("R", 0, 0, 0, 0, rowLine);
  EXPECT_EQ(row->GetOwnerDraw(c), nullptr);  // a text block draws no mark
  row->SetType(CMMtextInfoBlock::TypeOwnerDraw);
  EXPECT_EQ(row->GetOwnerDraw(c), nullptr);  // no records
  c.SetRecords(&r.o);
  EXPECT_EQ(row->GetOwnerDraw(c), nullptr);  // no direction in the records
  delete row;
}

}  // namespace
