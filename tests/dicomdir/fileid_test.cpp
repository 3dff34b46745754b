#include <gtest/gtest.h>

#include "dcd_fixture.h"
#include "dicom/DCODtags.h"

using namespace dcdtest;

TEST(DCDfileId, NamesThisSystemCreates) {
  struct Case {
    const char *id;
    int32_t status;
  } cases[] = {
      {"CT000001", DCOD_OK},
      {"A\\B", DCOD_OK},
      {"SUB_1\\CT000001", DCOD_OK},
      {"ct000001", DCD_BADCHAR},
      {"CT-1", DCD_BADCHAR},
      {"A\\B\\C\\D\\E\\F\\G\\H", DCOD_OK},
      {"A\\B\\C\\D\\E\\F\\G\\H\\I", DCD_TOO_DEEP},
      {"ABCDEFGHI", DCD_TOO_LONG},
      {"A\\ABCDEFGHI", DCD_TOO_LONG},
  };
  for (const Case &c : cases) EXPECT_EQ(DCDcheckFileID(c.id), c.status) << c.id;
  EXPECT_EQ(DCDcheckFileID(nullptr), DCOD_BADARG);

  TempDir t;
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  // The status and the name the directory makes for a file of the class.
  auto made = [&dd](const char *sopClass) {
    char *id = nullptr;
    const int32_t status = dd->MakeFileName(sopClass, &id);
    const std::string name = id ? id : "<null>";
    free(id);
    return std::pair<int32_t, std::string>(status, name);
  };
  const int32_t ok = DCOD_OK;
  EXPECT_EQ(made("1.2.840.10008.5.1.4.1.1.2"), std::make_pair(ok, std::string("CT000001")));
  EXPECT_EQ(made("1.2.840.10008.5.1.4.1.1.2"), std::make_pair(ok, std::string("CT000002")));
  EXPECT_EQ(made("1.2.3.4.5.6"), std::make_pair(ok, std::string("UN000003")));
  dd.reset();
  // A new object skips names in use.
  writeAll(t / "CT000001", {'x'});
  dd.reset(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  EXPECT_EQ(made("1.2.840.10008.5.1.4.1.1.2"), std::make_pair(ok, std::string("CT000002")));
  EXPECT_EQ(dd->FileExists("CT000001"), DCOD_OK);
  EXPECT_EQ(dd->FileExists("ct000001.;1"), DCOD_OK);
  EXPECT_EQ(dd->FileExists("CT000009"), DCD_NOFILE);
  dd.reset();
}

// File IDs read from a medium never lead outside its folder; their records
// stay listed with the file unreachable.
TEST(DCDfileId, MediumIdsThatLeaveTheFolderAreRefused) {
  TempDir outside, t;
  writeAll(outside / "SECRET", {'s'});
  ASSERT_EQ(symlink(outside.path.c_str(), (t / "LINK").c_str()), 0);
  writeAll(t / "GOOD", {'g'});
  mkdir((t / "DIR").c_str(), 0755);
  writeAll(t / "DIR/IMG.;1", {'i'});
  // Links to files, inside and outside; a link to a folder outside, in a
  // folder of the medium: only what stays in the file set is reached.
  ASSERT_EQ(symlink((outside / "SECRET").c_str(), (t / "ALIAS").c_str()), 0);
  ASSERT_EQ(symlink((t / "GOOD").c_str(), (t / "DIR/SAME").c_str()), 0);
  ASSERT_EQ(symlink(outside.path.c_str(), (t / "DIR/AWAY").c_str()), 0);

  const std::vector<std::pair<const char *, bool>> ids = {
      {"GOOD", true},        {"dir\\img", true},      {"..\\SECRET", false}, {"\\etc\\passwd", false},
      {"/etc/passwd", false}, {"DIR\\\\IMG", false},  {".\\GOOD", false},    {"LINK\\SECRET", false},
      {"DIR\\..\\GOOD", false}, {"GOODX", true} /* not there, but inside */,
      {"ALIAS", false},          {"DIR\\SAME", true},  {"DIR\\AWAY\\SECRET", false},
      {"DIR\\AWAY", false}};
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  DCDrecord *patient = addRecord(dd.get(), "PATIENT", {txt(DCM_PatientID, "1")});
  DCDrecord *study = addRecord(patient, "STUDY", {txt(DCM_StudyInstanceUID, "1.1")});
  DCDrecord *series = addRecord(study, "SERIES", {txt(DCM_SeriesInstanceUID, "1.1.1")});
  int n = 0;
  for (const auto &id : ids) {
    const std::string uid = "1.1.1." + std::to_string(++n);
    DCDrecord *image = DCDnewRecord("IMAGE");
    // Stored as the medium has it (no slash conversion).
    image->SetText(DCM_ReferencedFileID, id.first);
    image->SetValue(DCM_ReferencedSOPInstanceUIDInFile, DCDvalue::Text(uid.c_str()));
    series->InsertAt(image, -1, true);
  }
  ASSERT_EQ(dd->Save(), DCOD_OK);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  n = 0;
  for (DCDrecord *r = dd->FindFirst(DCD_LEVEL_IMAGE, 4); r; r = r->FindNext(DCD_LEVEL_IMAGE, dd.get()), ++n) {
    ASSERT_LT(size_t(n), ids.size());
    char *p = dd->GetReferencedPath(r);
    EXPECT_EQ(p != nullptr, ids[size_t(n)].second) << ids[size_t(n)].first;
    if (p && ids[size_t(n)].second && std::string(ids[size_t(n)].first) != "GOODX") {
      EXPECT_TRUE(exists(p)) << p;
    }
    free(p);
  }
  EXPECT_EQ(size_t(n), ids.size());

  // The folder's real path taken at the load gives what resolving it per
  // file gives (a directory never loaded), also with the folder itself
  // reached through a link.
  TempDir links;
  ASSERT_EQ(symlink(t.path.c_str(), (links / "MEDIUM").c_str()), 0);
  for (const std::string &folder : {t.path, links / "MEDIUM"}) {
    SCOPED_TRACE(folder);
    OwnedDicomdir loaded(new DCDdicomdir()), plain(new DCDdicomdir());
    loaded->SetDirectory(folder.c_str());
    plain->SetDirectory(folder.c_str());
    ASSERT_EQ(loaded->Load(), DCOD_OK);
    for (const auto &id : ids) {
      char *cached = loaded->GetFilePath(id.first), *resolved = plain->GetFilePath(id.first);
      EXPECT_EQ(cached != nullptr, id.second) << id.first;
      EXPECT_EQ(std::string(cached ? cached : "-"), std::string(resolved ? resolved : "-"))
          << id.first;
      free(cached);
      free(resolved);
    }
  }

  // A folder missing when first asked for and then made as a link out of
  // the medium, and a link whose target outside is made later, are refused
  // like any other once they lead out.
  {
    OwnedDicomdir loaded(new DCDdicomdir());
    loaded->SetDirectory(t.path.c_str());
    ASSERT_EQ(symlink((outside / "LATER").c_str(), (t / "DANGLING").c_str()), 0);
    ASSERT_EQ(loaded->Load(), DCOD_OK);
    for (bool made : {false, true}) {
      if (made) {
        ASSERT_EQ(symlink(outside.path.c_str(), (t / "LATER").c_str()), 0);
        mkdir((outside / "LATER").c_str(), 0755);
        writeAll(outside / "LATER/SECRET", {'s'});
      }
      // A link leading nowhere is refused at once: it may lead out later.
      for (const char *id : {"LATER\\SECRET", "DANGLING\\SECRET", "LATER\\X\\SECRET"}) {
        char *p = loaded->GetFilePath(id);
        const bool dangling = std::string(id).rfind("DANGLING", 0) == 0;
        EXPECT_EQ(p != nullptr, !made && !dangling) << id;
        free(p);
      }
    }
    unlink((t / "LATER").c_str());
    unlink((t / "DANGLING").c_str());
  }

  // A NUL inside the stored ID: the record stays, its file is unreachable.
  std::vector<char> bytes = readAll(t / "DICOMDIR");
  const std::string file(bytes.begin(), bytes.end());
  size_t at = file.find("GOOD");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 2] = '\0';  // "GO\0D"
  writeAll(t / "DICOMDIR", bytes);
  writeAll(t / "GO", {'x'});
  OwnedDicomdir again(new DCDdicomdir());
  again->SetDirectory(t.path.c_str());
  // The digest no longer matches our own preamble: clear it so the file is
  // taken as another tool's.
  std::fill(bytes.begin(), bytes.begin() + 128, '\0');
  writeAll(t / "DICOMDIR", bytes);
  ASSERT_EQ(again->Load(), DCOD_OK);
  DCDrecord *first = again->FindFirst(DCD_LEVEL_IMAGE, 4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(again->GetReferencedPath(first), nullptr);
  EXPECT_EQ(countLevel(again.get(), DCD_LEVEL_IMAGE), int(ids.size()));
  again.reset();
  dd.reset();
}

// A folder whose IDs do not name its entries exactly is listed once and
// kept: lookups through one directory, over and over, resolve as a fresh
// directory resolves each (case, version suffixes, missing names, two
// entries that fold alike).
TEST(DCDfileId, FoldedNamesResolveFromOneListingAsEachAlone) {
  TempDir t;
  mkdir((t / "sub").c_str(), 0755);
  for (const char *name : {"im000001", "IM000001.", "Im000002.", "IM000003", "im000004.;1", "x"})
    writeAll(t / ("sub/" + std::string(name)), {'i'});
  const char *ids[] = {"SUB\\IM000001", "SUB\\IM000002", "SUB\\IM000003", "SUB\\IM000004",
                       "SUB\\IM000009", "SUB\\X",        "sub\\im000001", "NONE\\IM000001"};
  auto sameAsAlone = [&](DCDdicomdir *kept) {
    for (int pass = 0; pass < 2; ++pass)
      for (const char *id : ids) {
        OwnedDicomdir fresh(new DCDdicomdir());
        fresh->SetDirectory(t.path.c_str());
        char *got = kept->GetFilePath(id), *alone = fresh->GetFilePath(id);
        EXPECT_EQ(std::string(got ? got : "-"), std::string(alone ? alone : "-")) << id;
        free(got);
        free(alone);
      }
  };
  OwnedDicomdir one(new DCDdicomdir());
  one->SetDirectory(t.path.c_str());
  sameAsAlone(one.get());
  char *p = one->GetFilePath("SUB\\IM000004");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p), t / "sub/im000004.;1");
  free(p);
  // Two entries that name an ID but for case or version, neither exactly:
  // refused, both named. An exact name is taken before either.
  std::vector<std::string> alike;
  EXPECT_EQ(one->ResolveFileId("SUB\\IM000001", &p, &alike), DCD_FILE_ID_AMBIGUOUS);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(alike, (std::vector<std::string>{"IM000001.", "im000001"}));
  ASSERT_EQ(one->ResolveFileId("sub\\im000001", &p, nullptr), DCOD_OK);
  EXPECT_EQ(std::string(p), t / "sub/im000001");
  free(p);

  // The same through a loaded directory, whose folders answer from their
  // listings of regular files.
  ASSERT_EQ(makeEmptyDicomdir(t.path), DCOD_OK);
  OwnedDicomdir loaded(new DCDdicomdir());
  loaded->SetDirectory(t.path.c_str());
  ASSERT_EQ(loaded->Load(), DCOD_OK);
  sameAsAlone(loaded.get());
  alike.clear();
  EXPECT_EQ(loaded->ResolveFileId("SUB\\IM000001", &p, &alike), DCD_FILE_ID_AMBIGUOUS);
  EXPECT_EQ(alike, (std::vector<std::string>{"IM000001.", "im000001"}));
}

// The regular files of a folder are listed once a load: each answers as a
// look-up of its own would. A file that turned into a link out since is
// still refused where it is opened, and by the next load (a Refresh) at
// once; a file made since is found.
TEST(DCDfileId, ListedFolderFilesAnswerAsLookUpsUntilTheNextLoad) {
  TempDir outside, t;
  writeAll(outside / "SECRET", {'s'});
  mkdir((t / "DIR").c_str(), 0755);
  for (const char *name : {"IMG1", "IMG2", "img3"})
    writeAll(t / ("DIR/" + std::string(name)), {'i'});
  ASSERT_EQ(symlink((outside / "SECRET").c_str(), (t / "DIR/AWAY").c_str()), 0);
  {
    OwnedDicomdir made(new DCDdicomdir());
    made->SetDirectory(t.path.c_str());
    ASSERT_EQ(made->Save(), DCOD_OK);
  }
  OwnedDicomdir dd(new DCDdicomdir());
  dd->SetDirectory(t.path.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  auto path = [](DCDdicomdir *d, const char *id) {
    char *p = d->GetFilePath(id);
    const std::string out = p ? p : "-";
    free(p);
    return out;
  };
  const char *ids[] = {"DIR\\IMG1", "DIR\\IMG2", "DIR\\IMG3",
                       "DIR\\AWAY", "DIR\\NONE", "DIR\\IMG4"};
  auto sameAsAlone = [&](const char *when) {
    for (const char *id : ids) {
      OwnedDicomdir fresh(new DCDdicomdir());
      fresh->SetDirectory(t.path.c_str());
      EXPECT_EQ(path(dd.get(), id), path(fresh.get(), id)) << when << " " << id;
    }
  };
  sameAsAlone("listed");
  EXPECT_EQ(path(dd.get(), "DIR\\AWAY"), "-");

  // IMG2 and img3 (named but for case) become links out of the medium,
  // IMG4 is made. The listed names answer from the listing.
  for (const char *name : {"DIR/IMG2", "DIR/img3"}) {
    ASSERT_EQ(unlink((t / name).c_str()), 0);
    ASSERT_EQ(symlink((outside / "SECRET").c_str(), (t / name).c_str()), 0);
  }
  writeAll(t / "DIR/IMG4", {'n'});
  EXPECT_EQ(path(dd.get(), "DIR\\IMG4"), t / "DIR/IMG4");
  for (const char *id : {"DIR\\IMG2", "DIR\\IMG3"}) {
    const std::string kept = path(dd.get(), id);
    EXPECT_NE(kept, "-") << id << " not answered from the listing";
    const int fd = dd->OpenBeneath(kept.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_LT(fd, 0) << "a link out opened through the listing: " << id;
    if (fd >= 0) close(fd);
  }

  ASSERT_EQ(dd->Load(), DCOD_OK);
  sameAsAlone("loaded again");
  EXPECT_EQ(path(dd.get(), "DIR\\IMG2"), "-");
  EXPECT_EQ(path(dd.get(), "DIR\\IMG3"), "-");
}
