// Where python3-pydicom keeps its sample files, and the independent reader's
// decoding of person names, for tests that compare names in other character
// sets.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace testsupport {

// The sample files of python3-pydicom.
inline const char kTestFilesDir[] = "/usr/lib/python3/dist-packages/pydicom/data/test_files/";

// The sample files of python3-pydicom in many character sets.
inline const char kCharsetDir[] = "/usr/lib/python3/dist-packages/pydicom/data/charset_files/";

// Those samples that hold person names, as the name tests read them.
inline const char *const kCharsetNameFiles[] = {"chrArab.dcm",
                                                "chrFren.dcm",
                                                "chrFrenMulti.dcm",
                                                "chrGerm.dcm",
                                                "chrGreek.dcm",
                                                "chrH31.dcm",
                                                "chrH32.dcm",
                                                "chrHbrw.dcm",
                                                "chrI2.dcm",
                                                "chrJapMulti.dcm",
                                                "chrJapMultiExplicitIR6.dcm",
                                                "chrKoreanMulti.dcm",
                                                "chrRuss.dcm",
                                                "chrSQEncoding.dcm",
                                                "chrSQEncoding1.dcm",
                                                "chrX1.dcm",
                                                "chrX2.dcm"};

// pydicom's text of each file's Patient's Name (UTF-8), one per file; empty
// when python3 with pydicom could not read them all.
inline std::vector<std::string> pydicomPatientNames(const std::vector<std::string> &paths) {
  std::string cmd =
      "/usr/bin/python3 -c \"import sys, pydicom\n"
      "for f in sys.argv[1:]:\n"
      "    print(str(pydicom.dcmread(f).PatientName))\n\"";
  for (const std::string &p : paths) cmd += " '" + p + "'";
  std::vector<std::string> names;
  if (FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char line[1024];
    while (fgets(line, sizeof line, p)) names.push_back(std::string(line, strcspn(line, "\n")));
    pclose(p);
  }
  if (names.size() != paths.size()) names.clear();
  return names;
}

}  // namespace testsupport
