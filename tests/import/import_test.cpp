/*
 * Imports DICOM files into study list records with importPath and checks the records against an
 * independent reader's output or against fixed values. Imported runs one import and holds its
 * result and image chain; TempDicom holds a small dataset that a test fills, writes and then
 * imports. The tests cover whole fixtures, defaults, failed steps, repeated imports and cut-off
 * files, and one goes below importPath to the DCOD header, configuration and Hitachi calls. A
 * result of 0 means a full import, 1 a record with failed steps, and -1 a refusal that creates
 * nothing.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "base/BAstream.h"
#include "dicom/DCOD.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "import_util.h"
#include "objects/OBlut.h"
#include "objects/OBshared.h"
#include "owned_by.h"

using namespace importtest;

namespace {

// OwnedBy takes a function as its deleter, while a BAstream is closed through its own close
// member; this joins the two.
void closeStream(BAstream *s) { s->close(s); }

// Builds the date text expected in a record from a DA value. Years 1950 to 2049 get two digits,
// which is unambiguous within that century, and others four: 19970424 gives 24-APR-97, 19490424
// gives 24-APR-1949. A text that is not eight characters long after the dots are removed gives an
// empty string; the month must be 1 to 12 because it indexes the table.
std::string recordDate(std::string da) {
  // The ACR-NEMA form "YYYY.MM.DD" reads as the same date.
  if (da.size() == 10 && da[4] == '.' && da[7] == '.')
    da = da.substr(0, 4) + da.substr(5, 2) + da.substr(8, 2);
  static const char *months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (da.size() != 8) return "";
  int y = atoi(da.substr(0, 4).c_str()), m = atoi(da.substr(4, 2).c_str()),
      d = atoi(da.substr(6, 2).c_str());
  char buf[20];
  if (y >= 1950 && y <= 2049)
    snprintf(buf, sizeof buf, "%02d-%s-%02d", d, months[m - 1], y % 100);
  else
    snprintf(buf, sizeof buf, "%02d-%s-%04d", d, months[m - 1], y);
  return buf;
}

struct Imported {
  DBobject *record = nullptr;
  int result = -99;
  explicit Imported(const std::string &path) { result = importPath(path, &record); }
  ~Imported() {
    // Only an image chain is released, so this holder is meant for image files. The accessors
    // below follow the pointers unchecked: test the record and its type before using them.
    if (record && record->objectType == DB_Image) releaseImageChain(image());
  }
  imageOB *image() const { return static_cast<imageOB *>(record); }
  seriesOB *series() const { return image()->series; }
  studyOB *study() const { return series()->study; }
  patientOB *patient() const { return study()->patient; }
};

// Writes a dataset built in memory to a temporary file.
struct TempDicom {
  std::string path;
  DCdata *d = nullptr;
  TempDicom() {
    char p[] = "/tmp/obimportXXXXXX";
    int fd = mkstemp(p);
    close(fd);
    path = p;
    DCODnewData(&d);
    DCODset(d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0);
  }
  ~TempDicom() {
    DCODdeleteData(&d);
    unlink(path.c_str());
  }
  // A small image of 2 by 2 pixels with 16 bits each, hence 8 bytes of pixel data. Samples per
  // pixel, bits stored, instance number and frame count are left out, which lets
  // DefaultsAndFailedSteps see what the import fills in.
  void image(const char *modality = "OT") {
    DCODputText(d, DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
    DCODputText(d, DCM_SOPInstanceUID, "1.2.3.4.5");
    DCODputText(d, DCM_Modality, modality);
    DCODputText(d, DCM_StudyInstanceUID, "1.2.3");
    DCODputText(d, DCM_SeriesInstanceUID, "1.2.3.4");
    DCODputText(d, DCM_PatientID, "P1");
    DCODputInt(d, DCM_Rows, 2);
    DCODputInt(d, DCM_Columns, 2);
    DCODputInt(d, DCM_BitsAllocated, 16);
    const unsigned char px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DCODputBinary(d, DCM_PixelData, px, 8);
  }
  // ASSERT_EQ needs a function returning void and leaves only write(); the calling test goes on
  // after a failure.
  void write() {
    DCODprepareMeta(d);
    DCODsetPath(d, path.c_str());
    ASSERT_EQ(DCODwriteFile(d), DCOD_OK);
  }
};

}  // namespace

// Real files of every modality: the records hold what an independent reader
// shows, after the value rules, and the pixel, overlay and palette locations
// are the value offsets and lengths it reports.
TEST(OBimport, FieldsAndLocationsMatchIndependentReader) {
  struct Case {
    std::string path;
    int result;
  };
  const std::vector<Case> cases = {
      {publicFile("CT_small.dcm"), 0},          {publicFile("MR_small.dcm"), 0},
      {publicFile("MR_small_implicit.dcm"), 0}, {publicFile("MR_small_bigendian.dcm"), 0},
      {publicFile("MR_small_padded.dcm"), 0},   {publicFile("JPEG-lossy.dcm"), 0},
      {publicFile("ExplVR_BigEnd.dcm"), 0},     {publicFile("SC_rgb_small_odd.dcm"), 0},
      {publicFile("SC_rgb_rle_2frame.dcm"), 0}, {fixture("palette_overlays.dcm"), 0},
      {fixture("palette_packed.dcm"), 0},       {fixture("palette_segmented.dcm"), 0},
      {fixture("cr_luts_padding.dcm"), 0},      {fixture("nm_gated.dcm"), 0},
      {fixture("pet_wholebody.dcm"), 0},
  };
  std::vector<std::string> paths;
  for (const Case &c : cases) paths.push_back(c.path);
  // All files go to the external reader in one call, and entry k of its answer belongs to case k.
  // The last case is a fixture rather than a public sample, so an empty entry there points to the
  // reader and not to a sample that is not installed.
  const std::vector<OracleFile> all = oracle(paths);
  if (all.back().empty()) GTEST_SKIP() << "python3 with pydicom is not installed";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case &c = cases[k];
    SCOPED_TRACE(c.path);
    if (!exists(c.path)) continue;
    // A copy, because operator[] adds missing keys as empty elements and the list itself is const.
    // Where an absent element is allowed, count() is asked first.
    OracleFile o = all[k];
    ASSERT_FALSE(o.empty());
    Imported im(c.path);
    ASSERT_EQ(im.result, c.result);
    ASSERT_NE(im.record, nullptr);
    ASSERT_EQ(im.record->objectType, DB_Image);
    imageOB *image = im.image();
    EXPECT_EQ(image->lines, atoi(o["0028,0010"].text.c_str()));
    EXPECT_EQ(image->columns, atoi(o["0028,0011"].text.c_str()));
    EXPECT_EQ(image->bitsAllocated, atoi(o["0028,0100"].text.c_str()));
    if (o.count("0020,0013")) {
      EXPECT_EQ(image->imageNumber, atoi(o["0020,0013"].text.c_str()));
    }
    const int frames = o.count("0028,0008") ? atoi(o["0028,0008"].text.c_str()) : 1;
    EXPECT_EQ(image->numberOfFrames, frames);
    EXPECT_EQ(std::string(image->instanceUid), o["0008,0018"].text);
    EXPECT_EQ(std::string(image->photometricInterpretation), o["0028,0004"].text);
    if (o.count("0008,0060")) {
      EXPECT_EQ(std::string(im.series()->modality), o["0008,0060"].text);
    }
    EXPECT_EQ(std::string(im.series()->seriesInstanceUid), o["0020,000E"].text);
    EXPECT_EQ(std::string(im.study()->studyInstanceUid), o["0020,000D"].text);
    if (o.count("0010,0020")) {
      EXPECT_EQ(std::string(im.patient()->patientId), o["0010,0020"].text);
    }
    if (o.count("0008,0020") && !o["0008,0020"].text.empty()) {
      EXPECT_EQ(std::string(im.study()->studyDate), recordDate(o["0008,0020"].text));
    }
    EXPECT_EQ(std::string(image->importInfo->abstractSyntax), o["0008,0016"].text);
    // Modality fields kept in the image's modality record.
    const std::string modality = im.series()->modality;
    if (modality == "CT" && o.count("0018,0060")) {
      float kvp = 0;
      ASSERT_EQ(OBimageVaGet(image, OB_FIELD(29, 0), &kvp, 0), 0);
      EXPECT_FLOAT_EQ(kvp, float(atof(o["0018,0060"].text.c_str())));
    }
    if (modality == "MR" && o.count("0018,0081")) {
      float echo = 0, repetition = 0;
      ASSERT_EQ(OBimageVaGet(image, OB_FIELD(31, 2), &echo, OB_FIELD(31, 1), &repetition, 0), 0);
      EXPECT_FLOAT_EQ(echo, float(atof(o["0018,0081"].text.c_str())));
      EXPECT_FLOAT_EQ(repetition, float(atof(o["0018,0080"].text.c_str())));
    }

    ASSERT_TRUE(o.count("7FE0,0010"));
    EXPECT_EQ(image->dataOffset, o["7FE0,0010"].offset);
    EXPECT_EQ(image->dataLength, o["7FE0,0010"].length);

    int n = 0;
    for (overlayMultipleOB *ov = image->overlays; ov;
         ov = static_cast<overlayMultipleOB *>(ov->next), ++n) {
      EXPECT_EQ(ov->lineNumber, n + 1);
      char key[16];
      int group = 0;
      // The n-th present group, in order.
      int seen = -1;
      // Finds the group of the n-th overlay by counting those present; seen starts at -1 so that
      // the first hit counts as 0. With 6000, 6002 and 6006 present, n = 2 reaches 6006. The 16
      // even groups from 6000 to 601E are those DICOM allows for overlays.
      for (int g = 0x6000; g <= 0x601E; g += 2) {
        snprintf(key, sizeof key, "%04X,0010", g);
        if (o.count(key) && ++seen == n) {
          group = g;
          break;
        }
      }
      ASSERT_NE(group, 0);
      snprintf(key, sizeof key, "%04X,3000", group);
      // An overlay without an Overlay Data element keeps its bits inside the pixel data, so its
      // location is that of the pixels.
      const OracleElement &where = o.count(key) ? o[key] : o["7FE0,0010"];
      EXPECT_EQ(ov->dataOffset, where.offset) << key;
      EXPECT_EQ(ov->dataLength, where.length) << key;
    }
    // A segmented palette has a non-empty form and is left out, because its data sits in other
    // elements than 0028,1201 to 1203, the red, green and blue tables read below.
    if (image->lut && !image->lut->paletteForm[0]) {
      const DBlutTable *t[3] = {&image->lut->red, &image->lut->green, &image->lut->blue};
      for (int i = 0; i < 3; ++i) {
        char key[16];
        snprintf(key, sizeof key, "0028,120%c", char('1' + i));
        EXPECT_EQ(t[i]->dataOffset, o[key].offset);
        EXPECT_EQ(t[i]->dataLength, o[key].length);
      }
    }
  }
}

TEST(OBimport, PaletteOverlayAndLutRules) {
  {
    Imported im(fixture("palette_overlays.dcm"));
    ASSERT_EQ(im.result, 0);
    lutOB *lut = im.image()->lut;
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->red.entries, 256);
    EXPECT_EQ(lut->blue.bits, 8);
    // 256 entries fill 512 bytes, two for each entry, even with 8-bit values; the packed palette
    // below needs one.
    EXPECT_EQ(lut->green.dataLength, 512);
    // Groups 6000, 6002 and 6006: the gap at 6004 does not end the scan.
    std::vector<std::string> labels, vrs;
    for (overlayMultipleOB *ov = im.image()->overlays; ov;
         ov = static_cast<overlayMultipleOB *>(ov->next)) {
      labels.push_back(ov->label);
      vrs.push_back(ov->dataVR);
      EXPECT_EQ(ov->parentObjectType, DB_Image);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"first", "in pixels", "after a gap"}));
    EXPECT_EQ(vrs, (std::vector<std::string>{"OW", "OW", "OW"}));
    // The overlay labelled "in pixels" has no data element: it is bit 12 of the 16-bit pixels, so
    // it shares the image's offset.
    overlayMultipleOB *second = static_cast<overlayMultipleOB *>(im.image()->overlays->next);
    EXPECT_EQ(second->bitsAllocated, 16);
    EXPECT_EQ(second->bitPosition, 12);
    EXPECT_EQ(second->dataOffset, im.image()->dataOffset);
    EXPECT_EQ(second->previous, im.image()->overlays);
  }
  {
    Imported im(fixture("palette_packed.dcm"));
    ASSERT_EQ(im.result, 0);
    EXPECT_EQ(im.image()->lut->red.entries, 16);
    EXPECT_EQ(im.image()->lut->red.dataLength, 16);  // one byte per entry
  }
  {
    Imported im(fixture("palette_segmented.dcm"));
    ASSERT_EQ(im.result, 0);
    lutOB *lut = im.image()->lut;
    EXPECT_STREQ(lut->paletteForm, "SEGMENTED DATA");
    // In a DICOM palette descriptor a count of 0 stands for 65536, which does not fit 16 bits. The
    // lengths below are those of the segment data, so they cannot be worked out from the entry
    // count and differ between the colours.
    EXPECT_EQ(lut->red.entries, 65536);
    EXPECT_EQ(lut->red.dataLength, 12);
    EXPECT_EQ(lut->green.dataLength, 16);
    EXPECT_EQ(lut->blue.dataLength, 20);
  }
  {
    // Modality LUT sequence, VOI LUT sequence, two centres but one width.
    Imported im(fixture("cr_luts_padding.dcm"));
    ASSERT_EQ(im.result, 0);
    modalityLutOB *m = im.image()->modalityLut;
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->rescaleSlope, 1.0f);
    EXPECT_FLOAT_EQ(m->rescaleIntercept, 0.0f);
    EXPECT_STREQ(m->rescaleType, "KVT_LUT");
    EXPECT_EQ(m->image, im.image());
    voiLutOB *voi = im.image()->voiLuts;
    ASSERT_NE(voi, nullptr);
    EXPECT_EQ(voi->next, nullptr);
    EXPECT_EQ(voi->lutNumber, 999);
    int32_t windows = 0;
    float *centres = nullptr, *widths = nullptr;
    // The getter allocates both arrays, so they are handed to Malloced before the first ASSERT
    // that could return. Of the two centres only the one with a matching width counts, which
    // leaves one window.
    const int got = OBvoiLutVaGet(voi, OB_FIELD(36, 1), &windows, OB_FIELD(36, 2), &centres, OB_FIELD(36, 3), &widths, 0);
    Malloced<float> heldCentres(centres), heldWidths(widths);
    ASSERT_EQ(got, 0);
    ASSERT_EQ(windows, 1);
    EXPECT_FLOAT_EQ(centres[0], 2048.0f);
    EXPECT_FLOAT_EQ(widths[0], 4096.0f);
    // Localizer references: the repeated one once; frames 1 and 2 apart.
    std::vector<std::pair<std::string, int>> refs;
    for (seriesLocalizerOB *l = im.series()->localizers; l;
         l = static_cast<seriesLocalizerOB *>(l->next))
      refs.push_back({l->referencedUid, l->frameNumber});
    EXPECT_EQ(refs, (std::vector<std::pair<std::string, int>>{
                        {"1.2.3.9.1", 0}, {"1.2.3.9.2", 1}, {"1.2.3.9.2", 2}}));
    // The image-type values went through the image's codes.
    EXPECT_NE(im.image()->imageTypePixel[0], 0);
  }
}

TEST(OBimport, ModalityFieldsOfNmAndPet) {
  {
    Imported im(fixture("nm_gated.dcm"));
    ASSERT_EQ(im.result, 0);
    acqProtocolOB *acq = im.series()->acqProtocol;
    ASSERT_NE(acq, nullptr);
    int32_t type = 0, windows = 0, frames = 0;
    OBseriesVaGet(im.series(), OB_FIELD(41, 2), &type, OB_FIELD(41, 8), &windows, 0);
    EXPECT_EQ(type, 1005);  // gated tomography
    EXPECT_EQ(windows, 2);
    // Window i from item i: centre and width where their names say.
    EXPECT_EQ(acq->energyWindowCenters[0], 140);
    EXPECT_EQ(acq->energyWindowWidths[0], 28);
    EXPECT_EQ(acq->energyWindowCenters[1], 70);
    EXPECT_EQ(acq->energyWindowWidths[1], 20);
    OBseriesVaGet(im.series(), OB_FIELD(41, 37), 0, OB_FIELD(41, 43), &frames, 0);
    EXPECT_EQ(frames, 2);
    EXPECT_STREQ(im.image()->radioPharmaceutical, "Tc99m MIBI");
    EXPECT_EQ(im.image()->halfTime, 21636);
    EXPECT_FLOAT_EQ(im.image()->contrastVolume, 2.5f);
  }
  {
    Imported im(fixture("pet_wholebody.dcm"));
    ASSERT_EQ(im.result, 0);
    int32_t type = 0;
    OBseriesVaGet(im.series(), OB_FIELD(41, 2), &type, 0);
    EXPECT_EQ(type, 2008);
    EXPECT_STREQ(im.image()->units, "BQML");
    EXPECT_EQ(im.image()->actualFrameDuration, 180000);
    ASSERT_NE(im.image()->modalityLut, nullptr);
    EXPECT_FLOAT_EQ(im.image()->modalityLut->rescaleSlope, 2.5f);
    EXPECT_EQ(im.image()->halfTime, 6586);
  }
}

// Defaults, the missing slope, samples per pixel and the partial results of
// failed steps with their invalid locations.
TEST(OBimport, DefaultsAndFailedSteps) {
  {
    TempDicom t;
    t.image();
    DCODputInt(t.d, DCM_SamplesPerPixel, 0);
    DCODputText(t.d, DCM_PhotometricInterpretation, "RGB");
    // An intercept without a slope still makes a modality LUT, with slope 1, the value that
    // changes nothing.
    DCODputText(t.d, DCM_RescaleIntercept, "-1024");
    t.write();
    Imported im(t.path);
    ASSERT_EQ(im.result, 0);
    EXPECT_EQ(im.image()->samplesPerPixel, 3);
    EXPECT_EQ(im.image()->imageNumber, 1);
    EXPECT_EQ(im.series()->seriesNumber, 1);
    EXPECT_EQ(im.image()->numberOfFrames, 1);
    EXPECT_EQ(im.image()->pixelAspectRatioRow, 1);
    EXPECT_EQ(im.image()->bitsStored, 15);
    EXPECT_EQ(im.image()->highBit, 15);
    ASSERT_NE(im.image()->modalityLut, nullptr);
    EXPECT_FLOAT_EQ(im.image()->modalityLut->rescaleSlope, 1.0f);  // absent slope
    EXPECT_FLOAT_EQ(im.image()->modalityLut->rescaleIntercept, -1024.0f);
    EXPECT_STREQ(im.image()->modalityLut->rescaleType, "");
  }
  {
    // Patient size and weight absent: the study keeps what it held.
    TempDicom t;
    t.image();
    t.write();
    // The chain is made by the caller this time, and importPath fills it rather than making new
    // records. The file says nothing about patient size, so the 1.8 set before must survive.
    DBobject *record = DBcreateImage();
    imageOB *image = static_cast<imageOB *>(record);
    image->series = DBcreateSeries();
    image->series->study = DBcreateStudy();
    image->series->study->patient = DBcreatePatient();
    ASSERT_EQ(OBstudyVaSet(image->series->study, OB_FIELD(21, 54), 1.8, 0), 0);
    ASSERT_EQ(importPath(t.path, &record), 0);
    float size = 0;
    OBstudyVaGet(image->series->study, OB_FIELD(21, 54), &size, 0);
    EXPECT_NEAR(size, 1.8f, 0.01f);
    releaseImageChain(image);
  }
  struct Case {
    const char *what;
    void (*build)(DCdata *d);
    int palette;  // expect the palette's red location invalid
    int overlay;  // expect the first overlay's location invalid
  };
  const Case cases[] = {
      {"palette without red data",
       [](DCdata *d) {
         // The loop has already put MONOCHROME2 in this element; it is emptied first so that
         // PALETTE COLOR becomes its only value.
         DCODresetElement(d, DCM_PhotometricInterpretation);
         DCODaddText(DCODfindElement(d, nullptr, DCM_PhotometricInterpretation, 0), "PALETTE COLOR");
         // A descriptor is entry count, first mapped value and bits per entry: 4 entries of 16
         // bits. No table data is added, so there is nothing to locate.
         const uint16_t desc[3] = {4, 0, 16};
         for (uint32_t t : {DCM_RedPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableDescriptor}) DCODputUSArray(d, t, desc, 3);
       },
       1, 0},
      {"palette table shorter than its entries",
       [](DCdata *d) {
         DCODresetElement(d, DCM_PhotometricInterpretation);
         DCODaddText(DCODfindElement(d, nullptr, DCM_PhotometricInterpretation, 0), "PALETTE COLOR");
         const uint16_t desc[3] = {4, 0, 16};
         // Four entries of 16 bits need 8 bytes; with 6 the tables are one entry short and their
         // location must not be accepted.
         const unsigned char six[6] = {0};
         for (uint32_t t : {DCM_RedPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableDescriptor}) DCODputUSArray(d, t, desc, 3);
         for (uint32_t t : {DCM_RedPaletteColorLookupTableData, DCM_GreenPaletteColorLookupTableData, DCM_BluePaletteColorLookupTableData}) DCODputBinary(d, t, six, 6);
       },
       1, 0},
      {"overlay with its own bits but no data",
       [](DCdata *d) {
         DCODputInt(d, DCM_OverlayRows, 2);
         DCODputInt(d, DCM_OverlayColumns, 2);
         // One allocated bit says that the overlay has its own data element rather than sharing
         // the pixels, and that element is missing.
         DCODputInt(d, DCM_OverlayBitsAllocated, 1);
         DCODputInt(d, DCM_OverlayBitPosition, 0);
       },
       0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDicom t;
    t.image();
    DCODputText(t.d, DCM_PhotometricInterpretation, "MONOCHROME2");
    c.build(t.d);
    t.write();
    Imported im(t.path);
    // 1 reports a failed step, but the record is still made. The failed location is marked by
    // offset -1 and length 0, so code using it must look at the offset first.
    EXPECT_EQ(im.result, 1);
    ASSERT_NE(im.record, nullptr);
    if (c.palette) {
      ASSERT_NE(im.image()->lut, nullptr);
      EXPECT_EQ(im.image()->lut->red.dataOffset, -1);
      EXPECT_EQ(im.image()->lut->red.dataLength, 0);
    }
    if (c.overlay) {
      ASSERT_NE(im.image()->overlays, nullptr);
      EXPECT_EQ(im.image()->overlays->dataOffset, -1);
      EXPECT_EQ(im.image()->overlays->dataLength, 0);
    }
  }
}

// A second import into the same records neither leaks the earlier VOI LUT
// nor duplicates overlays or localizers; a failing file leaves given records.
TEST(OBimport, ReimportAndFailuresKeepRecords) {
  DBobject *record = nullptr;
  ASSERT_EQ(importPath(fixture("cr_luts_padding.dcm"), &record), 0);
  imageOB *image = static_cast<imageOB *>(record);
  seriesOB *series = image->series;
  // record still points to the first image, so this import reuses the chain. The lists must be
  // rebuilt and not extended: one VOI LUT and three localizers after two imports, and further down
  // three overlays.
  ASSERT_EQ(importPath(fixture("cr_luts_padding.dcm"), &record), 0);
  EXPECT_EQ(record, image);
  EXPECT_EQ(image->series, series);
  EXPECT_EQ(OBlistCount(image->voiLuts), 1);
  EXPECT_EQ(OBlistCount(series->localizers), 3);
  ASSERT_EQ(importPath(fixture("palette_overlays.dcm"), &record), 0);
  ASSERT_EQ(importPath(fixture("palette_overlays.dcm"), &record), 0);
  EXPECT_EQ(OBlistCount(image->overlays), 3);

  // A non-image object is refused and the given records stay as they were.
  if (exists(publicFile("test-SR.dcm"))) {
    EXPECT_EQ(importPath(publicFile("test-SR.dcm"), &record), -1);
    EXPECT_EQ(record, image);
    EXPECT_EQ(image->series, series);
  }
  releaseImageChain(image);

  // Nothing created for files that cannot be imported.
  // A DICOM file (preamble and meta group) whose meta group and dataset name no SOP class.
  TempDicom noClass;
  {
    // The file is put together byte by byte, since write() goes through the meta group, which
    // needs a SOP class. A DICOM file opens with a 128-byte preamble and the letters DICM.
    std::string bytes(128, '\0');
    bytes += "DICM";
    // 19 characters and a closing zero byte make the even length that DICOM asks of a value. The
    // lengths are given to std::string because it would otherwise stop at the first zero byte.
    const std::string ts("1.2.840.10008.1.2.1\0", 20);
    // Transfer Syntax UID, (0002,0010): 6 bytes of tag and VR, 2 of length and 20 of value, 28 in
    // all. That 28 is the value of the group length element written in front of it.
    std::string meta = std::string("\x02\x00\x10\x00UI", 6) + char(20) + '\0' + ts;
    bytes += std::string("\x02\x00\x00\x00UL\x04\x00", 8) + char(meta.size()) +
             std::string(3, '\0') + meta;
    bytes += std::string("\x10\x00\x20\x00LO\x02\x00P1", 10);
    FILE *f = fopen(noClass.path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  TempDicom dicomdir;
  // The SOP class of a DICOMDIR: a valid file, but a directory and not an image.
  DCODputText(dicomdir.d, DCM_SOPClassUID, "1.2.840.10008.1.3.10");
  DCODputText(dicomdir.d, DCM_SOPInstanceUID, "1.2.3.4.6");
  dicomdir.write();
  char garbage[] = "/tmp/obimportgarbageXXXXXX";
  int fd = mkstemp(garbage);
  ASSERT_EQ(write(fd, "DICMnot really a DICOM file at all", 34), 34);
  close(fd);
  for (const std::string &path :
       {noClass.path, dicomdir.path, std::string(garbage), std::string("/nonexistent.dcm"),
        publicFile("MR_truncated.dcm")}) {
    SCOPED_TRACE(path);
    DBobject *none = nullptr;
    int r = importPath(path, &none);
    if (path == publicFile("MR_truncated.dcm") && !exists(path)) continue;
    // With -1 nothing may have been created. Another result can come with a partial image, which
    // this loop must release itself.
    if (r == -1)
      EXPECT_EQ(none, nullptr);
    else if (none)
      releaseImageChain(static_cast<imageOB *>(none));
  }
  unlink(garbage);
}

TEST(OBimport, HeaderConfigurationAndHitachiCurve) {
  DCODheader *h = nullptr;
  EXPECT_EQ(DCODnewHeader(&h, DCOD_HDR_TEXT1, "owned", DCOD_HDR_TEXT2, "two", DCOD_HDR_VALUE6, 42, DCOD_HDR_TEXT10, "ten",
                          DCOD_HDR_END), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->text1, "owned");
  EXPECT_STREQ(h->text2, "two");
  EXPECT_EQ(h->value6, 42);
  EXPECT_STREQ(h->text10, "ten");
  DCODdeleteHeader(&h);
  EXPECT_EQ(h, nullptr);
  // An unknown option stops the scan: its value is never read.
  EXPECT_EQ(DCODnewHeader(&h, DCOD_HDR_TEXT2, "x", 77, DCOD_HDR_TEXT3, "never", DCOD_HDR_END), -1);
  EXPECT_STREQ(h->text2, "x");
  EXPECT_STREQ(h->text3, "");
  DCODdeleteHeader(&h);

  DCODconfig *c = nullptr;
  OwnedBy<BAstream, closeStream> s(BAstreamOpen(fixture("datalist.dcm").c_str(), "rb"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DCODnewConfig(&c, DCOD_CFG_DICTIONARY_PATH, "dict", DCOD_CFG_STREAM, s.get(), DCOD_CFG_OPTION27, 1,
                          DCOD_CFG_PRIVATE_DICTIONARY, DCOD_PRIVDICT_OWN, DCOD_CFG_END), 0);
  OwnedBy<DCODconfig, DCODdeleteConfig> config(c);
  EXPECT_EQ(c->streamPresent, 1);
  EXPECT_EQ(DCODdecodeFileWithDCdata(c, nullptr), 0);
  DCdata *data = DCODgetConfigData(c);
  ASSERT_NE(data, nullptr);
  // After the detach the configuration no longer holds the data, so exactly one owner frees it.
  // The resets below run configuration, data, stream: the data outlives the configuration, and the
  // stream, lent to the configuration, goes last.
  DCODdetachConfigData(c);
  OwnedBy<DCdata, DCODdeleteData> detached(data);
  EXPECT_EQ(DCODgetConfigData(c), nullptr);
  config.reset();
  detached.reset();
  s.reset();
  // A FILE given by the caller stays the caller's.
  FILE *file = fopen(fixture("datalist.dcm").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(DCODnewConfig(&c, DCOD_CFG_FILE, file, DCOD_CFG_END), 0);
  EXPECT_EQ(DCODdecodeFileWithDCdata(c, nullptr), 0);
  DCODdeleteConfig(&c);
  EXPECT_EQ(fseek(file, 0, SEEK_SET), 0);
  EXPECT_EQ(fclose(file), 0);
  EXPECT_EQ(DCODnewConfig(&c, DCOD_CFG_DICTIONARY_PATH, "a", 99, DCOD_CFG_TEXT12, "b", DCOD_CFG_END), -1);
  EXPECT_STREQ(c->dictionaryPath, "a");
  EXPECT_EQ(c->text12, nullptr);
  DCODdeleteConfig(&c);

  // The Hitachi gamma curve: one entry per byte, unsigned.
  DCdata *d = nullptr;
  DCODnewData(&d);
  OwnedBy<DCdata, DCODdeleteData> curveData(d);
  unsigned char curve[256];
  // A falling curve starts in the upper half of the byte range: read as signed, entry 0 would be
  // -1 instead of 255. Entry 200 is 255 - 200 = 55.
  for (int i = 0; i < 256; ++i) curve[i] = uint8_t(255 - i);
  DCODputBinary(d, DCP_HitachiGammaCurve, curve, 256);
  int32_t count = -1, first = -1, bits = -1;
  uint16_t *table = nullptr;
  ASSERT_EQ(DCODreadHitachiGammaCurve(nullptr, d, &count, &first, &bits, &table), 0);
  EXPECT_EQ(count, 256);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[200], 55);
  free(table);
  curveData.reset();
  DCODnewData(&d);
  // An empty dataset has no curve. The call must also reset the table pointer, which still holds
  // the address freed above.
  EXPECT_EQ(DCODreadHitachiGammaCurve(nullptr, d, &count, &first, &bits, &table), -1);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(DCODisHitachiXrayRF(nullptr, d), 0);
  // The Hitachi radio-fluoroscopy test: class and maker both.
  imageOB *image = DBcreateImage();
  image->importInfo = DBcreateImportInfo();
  OBimportInfoVaSet(image->importInfo, OB_FIELD(38, 2), "1.2.840.10008.5.1.4.1.1.12.2", 0);
  // The four calls of this test walk through the cases: no image, right class without maker, class
  // and maker together, maker with another class. Only the third gives 1.
  EXPECT_EQ(DCODisHitachiXrayRF(image, d), 0);
  DCODputText(d, DCP_HitachiCreator, "Hitachi Medical Corporation X-RAY DR");
  EXPECT_EQ(DCODisHitachiXrayRF(image, d), 1);
  OBimportInfoVaSet(image->importInfo, OB_FIELD(38, 2), "1.2.840.10008.5.1.4.1.1.12.1", 0);
  EXPECT_EQ(DCODisHitachiXrayRF(image, d), 0);
  releaseImageChain(image);
  DCODdeleteData(&d);
}

// Every prefix of real files: a defined result, no crash, nothing leaked.
TEST(OBimport, TruncatedFilesFailCleanly) {
  for (const std::string &source : {fixture("palette_overlays.dcm"), fixture("nm_gated.dcm"),
                                    fixture("report_text.dcm"), fixture("datalist.dcm")}) {
    FILE *f = fopen(source.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    char path[] = "/tmp/obimporttruncXXXXXX";
    close(mkstemp(path));
    // Cuts start at 0, the empty file, and go up in steps of 53. The odd step makes them fall on
    // even and odd offsets in turn, while DICOM values have even lengths.
    for (size_t cut = 0; cut < bytes.size(); cut += 53) {
      FILE *o = fopen(path, "wb");
      fwrite(bytes.data(), 1, cut, o);
      fclose(o);
      DBobject *record = nullptr;
      int r = importPath(path, &record);
      EXPECT_TRUE(r == -1 || r == 0 || r == 1) << cut;
      if (r == -1) {
        EXPECT_EQ(record, nullptr) << cut;
      }
      if (!record) continue;
      if (record->objectType == DB_Image) {
        releaseImageChain(static_cast<imageOB *>(record));
      } else if (record->objectType == DB_Text) {
        textOB *t = static_cast<textOB *>(record);
        // The parents are read before the text is freed, since they are reached through it. A cut
        // file may leave the chain incomplete, so each parent is tested.
        studyOB *st = static_cast<studyOB *>(t->parent);
        patientOB *pa = st ? st->patient : nullptr;
        OBtextFree(t);
        if (st) OBstudyFree(st);
        if (pa) OBpatientFree(pa);
      } else if (record->objectType == DB_Datalist) {
        datalistOB *l = static_cast<datalistOB *>(record);
        studyOB *st = l->study;
        patientOB *pa = st ? st->patient : nullptr;
        OBdatalistFree(l);
        if (st) OBstudyFree(st);
        if (pa) OBpatientFree(pa);
      }
    }
    unlink(path);
  }
}

// Acquisition types chosen by the series: PET by series type and counts
// source, NM by the third image-type value; an MR matrix of three values is
// not stored; US gets no modality fields.
TEST(OBimport, AcquisitionTypesByModality) {
  struct Case {
    const char *modality;
    const char *values;  // PT: series type; NM: image type; MR: acquisition matrix
    const char *counts;
    int32_t type;
  };
  // A type of 0 means that no type was chosen, with or without a protocol record. In the NM rows
  // only the third value differs, so it alone accounts for 1001, 1008 and 0.
  const Case cases[] = {
      {"PT", "WHOLE BODY\\IMAGE", "EMISSION", 2008},
      {"PT", "STATIC\\REPROJECTION", "TRANSMISSION", 2020},
      {"PT", "DYNAMIC", "EMISSION", 2003},
      {"PT", "GATED\\IMAGE", nullptr, 2006},
      {"PT", "OTHER\\IMAGE", nullptr, 0},
      {"NM", "ORIGINAL\\PRIMARY\\STATIC", nullptr, 1001},
      {"NM", "ORIGINAL\\PRIMARY\\RECON GATED TOMO", nullptr, 1008},
      {"NM", "ORIGINAL\\PRIMARY\\SOMETHING", nullptr, 0},
      {"MR", "0\\256\\192", nullptr, 0},
      {"MR", "0\\256\\192\\0", nullptr, 0},
      {"US", "", nullptr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.modality) + " " + c.values);
    TempDicom t;
    t.image(c.modality);
    // Splits at backslashes, the DICOM separator of multiple values, and adds each piece on its
    // own: 0\256\192 yields 0, 256 and 192. The last piece has no separator after it and ends the
    // loop. Acquisition Matrix is a number element, so its pieces go in as integers.
    auto putValues = [&](uint32_t tag, const char *values) {
      DCelement *e = DCODfindOrCreateElement(t.d, tag, nullptr);
      std::string all(values);
      size_t start = 0;
      for (;;) {
        size_t end = all.find('\\', start);
        std::string v =
            all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (tag == DCM_AcquisitionMatrix)
          DCODaddInt(e, atoi(v.c_str()));
        else
          DCODaddText(e, v.c_str());
        if (end == std::string::npos) break;
        start = end + 1;
      }
    };
    if (!strcmp(c.modality, "PT")) putValues(DCM_SeriesType, c.values);
    if (!strcmp(c.modality, "NM")) putValues(DCM_ImageType, c.values);
    if (!strcmp(c.modality, "MR")) putValues(DCM_AcquisitionMatrix, c.values);
    if (c.counts) DCODputText(t.d, DCM_CountsSource, c.counts);
    t.write();
    Imported im(t.path);
    ASSERT_EQ(im.result, 0);
    acqProtocolOB *acq = im.series()->acqProtocol;
    EXPECT_EQ(acq ? acq->acqType : 0, c.type);
    if (!strcmp(c.modality, "MR")) {
      imageMROB *mr = static_cast<imageMROB *>(im.image()->modalityRecord);
      ASSERT_NE(mr, nullptr);
      // Tells the cases apart by length: three values make 9 characters, four make 11. Entry 1 is
      // 256 only when the matrix was stored.
      const bool four = strlen(c.values) > 10;
      EXPECT_EQ(mr->acquisitionMatrix[1], four ? 256 : 0);
    }
    if (!strcmp(c.modality, "US")) {
      EXPECT_EQ(im.image()->modalityRecord, nullptr);
    }
  }
}

// The operator's name and the software version reach the series with their
// counts, decoded under the file's character set, and read back as arrays of
// one text.
TEST(OBimport, OperatorNameAndSoftwareVersionReadBack) {
  TempDicom t;
  t.image();
  // ISO_IR 100 is Latin-1, one byte for each character. The records hold UTF-8, so 0xDC in the
  // file becomes the two bytes C3 9C, and 0xB5 becomes C2 B5.
  DCODputText(t.d, DCM_SpecificCharacterSet, "ISO_IR 100");
  DCODputText(t.d, DCM_OperatorsName, "M\xdcLLER^J\xd6RG");
  DCODputText(t.d, DCM_SoftwareVersions, "V1.2 \xb5");
  t.write();
  Imported im(t.path);
  ASSERT_EQ(im.result, 0);
  struct Row {
    int32_t countField, arrayField;
    const char *value;
  } rows[] = {{OB_FIELD(22, 40), OB_FIELD(22, 41), "M\xc3\x9cLLER^J\xc3\x96RG"},
              {OB_FIELD(24, 9), OB_FIELD(24, 10), "V1.2 \xc2\xb5"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.value);
    int32_t count = -1;
    char **texts = nullptr;
    ASSERT_EQ(OBseriesVaGet(im.series(), r.countField, &count, r.arrayField, &texts, 0), 0);
    ASSERT_EQ(count, 1);
    ASSERT_NE(texts, nullptr);
    EXPECT_STREQ(texts[0], r.value);
    // The getter hands over copies: the text and the array that holds it are separate allocations
    // and both belong to the caller.
    free(texts[0]);
    free(texts);
  }
}
