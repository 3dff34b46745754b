// The audit trail: kind names, the null trail's undecided answer asked on
// every event, a recording trail's kinds and patient ids, the escaping table
// against Python's xml.sax.saxutils and every body wrapped in a root element
// checked by xmllint.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Sl/IHEaudit.h"

namespace {

// Asks and records; sends messages the format wraps with its element name.
class RecordingTrail : public IHEauditTrail {
 public:
  // One message as the trail received it. `forPatient` tells which of the two overrides took it,
  // and `patientId` stays empty for those sent without a patient.
  struct Sent {
    std::string patientId, kind;
    bool forPatient;
  };
  std::vector<Sent> sent;
  std::vector<int32_t> asked;
  int32_t answer = 1;

  // A null id is kept as "(null)", so a test can tell it from an empty one. The body is ignored
  // here; bodies are checked through IHEauditFormat in the last test.
  void SendForPatient(const char *patientId, const char *kind, const std::string &) override {
    sent.push_back({patientId ? patientId : "(null)", kind, true});
  }
  void Send(const char *kind, const std::string &) override { sent.push_back({"", kind, false}); }
  // Every query is logged before it is answered, so the size of `asked` shows how often the base
  // class consulted the trail instead of using a kept answer.
  int32_t IsEnabled(int32_t kind) override {
    asked.push_back(kind);
    return answer;
  }
};

// Returns the command's standard output only; a caller that wants error text too must add 2>&1 to
// the command.
std::string run(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The output is kept behind the "FAILED:" prefix, so a failing assertion still shows what the
    // command printed.
    if (pclose(p) != 0) out = "FAILED:" + out;
  }
  return out;
}

// `n` counts the entries of `uids`, including empty or null ones; a null `uids` goes with 0.
IHEauditPatient auditPatient(const char *id, const char *name, const char *const *uids, int n) {
  IHEauditPatient p;
  p.patientId = id;
  p.patientName = name;
  p.studyUids = uids;
  p.studyUidCount = n;
  return p;
}

TEST(AuditTrail, KindNamesAndTheNullTrailAsksEveryTimeAndSendsNothing) {
  EXPECT_STREQ(IHEauditEventName(0), "ACTORCONFIG");
  EXPECT_STREQ(IHEauditEventName(13), "USERAUTHENTICATED");
  // 0 and 13 are the outermost valid kinds; 14 and -1 lie just outside and must give the fallback
  // name.
  EXPECT_STREQ(IHEauditEventName(14), "???");
  EXPECT_STREQ(IHEauditEventName(-1), "???");
  // The null trail is the current one until a test installs another.
  IHEauditTrail *current = IHEgetAuditTrail();
  // This holds only while no other test leaves its own trail installed.
  ASSERT_NE(dynamic_cast<IHEnullAuditTrail *>(current), nullptr);
  // A trail answering -1 is asked again on every event, and sends nothing.
  RecordingTrail undecided;
  undecided.answer = -1;
  undecided.ActorConfig("Selection Window", "Change DICOMDIR configuration for connection: cd");
  undecided.ActorConfig("Selection Window", "again");
  EXPECT_EQ(undecided.asked, (std::vector<int32_t>{IHE_ACTORCONFIG, IHE_ACTORCONFIG}));
  EXPECT_TRUE(undecided.sent.empty());
  // A definite answer is cached: 0 is asked once and sends nothing.
  RecordingTrail off;
  off.answer = 0;
  off.UserLogin("ann");
  off.UserLogout("ann");
  // Login and logout are different calls, yet together they ask once, so the first answer also
  // serves the second call.
  EXPECT_EQ(off.asked.size(), 1u);
  EXPECT_TRUE(off.sent.empty());
}

TEST(AuditTrail, RecordingTrailGetsKindNamesAndPatientIds) {
  RecordingTrail trail;
  // The installed trail is a local object, so it must be uninstalled before this test returns.
  IHEauditTrail *previous = IHEsetAuditTrail(&trail);
  EXPECT_EQ(IHEgetAuditTrail(), &trail);
  const char *uids[] = {"1.2.3"};
  IHEauditMedia one;
  IHEauditPatient p1 = auditPatient("P1", "DOE^J", uids, 1);
  one.patients = &p1;
  one.patientCount = 1;
  // With two patients no single id can stand for the message, so the export of both is expected
  // with an empty id but still through SendForPatient.
  IHEauditPatient two[] = {auditPatient("P1", "A", nullptr, 0), auditPatient("P2", "B", nullptr, 0)};
  IHEauditMedia both;
  both.patients = two;
  both.patientCount = 2;
  IHEauditObjectAction action;
  action.patient = p1;
  IHEgetAuditTrail()->Export(one);
  IHEgetAuditTrail()->Export(both);
  IHEgetAuditTrail()->Import(one);
  IHEgetAuditTrail()->StudyDeleted(action);
  IHEgetAuditTrail()->ActorStart("viewer");
  IHEgetAuditTrail()->UserLoginFailure("ann");
  // Passing null brings back the trail that was current before. It comes ahead of the assertion on
  // the size, which can leave the test early and would otherwise leave the global pointing at a
  // destroyed trail.
  IHEsetAuditTrail(nullptr);
  EXPECT_EQ(IHEgetAuditTrail(), previous);
  ASSERT_EQ(trail.sent.size(), 6u);
  // Same order as the calls above. Media and study events arrive with a patient; actor and user
  // events arrive through Send.
  const RecordingTrail::Sent expected[] = {
      {"P1", "EXPORT", true},        {"", "EXPORT", true},
      {"P1", "IMPORT", true},        {"P1", "STUDYDELETED", true},
      {"", "ACTORSTARTSTOP", false}, {"", "USERAUTHENTICATED", false}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(trail.sent[i].patientId, expected[i].patientId) << i;
    EXPECT_EQ(trail.sent[i].kind, expected[i].kind) << i;
    EXPECT_EQ(trail.sent[i].forPatient, expected[i].forPatient) << i;
  }
}

TEST(AuditTrail, EscapingAgreesWithPythonAndBadTextsAreDropped) {
  // Covers markup characters, both quotes, multi-byte UTF-8, an entity that must be escaped again
  // ("&amp;" becomes "&amp;amp;") and the empty text.
  const char *const texts[] = {"a<b&c''d",     "\"quoted\" > 'single'", "plain",
                               "Müller & Søn", "&amp; already",         ""};
  for (const char *t : texts) {
    std::string hex;
    // Bytes are read as unsigned because a negative char would be sign-extended and print more
    // than two digits. "ü" becomes "c3bc", and hex keeps quotes and ampersands away from the
    // shell.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(t); *p; ++p) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", *p);
      hex += b;
    }
    // Python's escape handles only &, < and > by itself; the map adds the two quotes.
    std::string cmd =
        "/usr/bin/python3 -c \"import sys; from xml.sax.saxutils import escape; "
        "sys.stdout.write(escape(bytes.fromhex('" +
        hex + "').decode(), {'\\\"': '&quot;', \\\"'\\\": '&apos;'}))\"";
    std::string oracle = run(cmd);
    // Searching from position 0 matches only a leading prefix, so a failed interpreter run is
    // reported as such and not as an escaping difference.
    ASSERT_EQ(oracle.rfind("FAILED", 0), std::string::npos) << oracle;
    EXPECT_EQ(IHEauditEscape(t), oracle) << t;
  }
  // Not UTF-8: empty; characters XML 1.0 forbids: dropped.
  EXPECT_EQ(IHEauditEscape("caf\xe9"), "");
  // These two bytes would encode "/" (U+002F), which must be written as one byte.
  EXPECT_EQ(IHEauditEscape("\xc0\xaf"), "");      // overlong
  // These bytes would decode to U+D800.
  EXPECT_EQ(IHEauditEscape("\xed\xa0\x80"), "");  // surrogate
  // The literal is split because a hex escape takes every hex digit after it, and "b" is one. The
  // tab is a control character XML allows, so it stays.
  EXPECT_EQ(IHEauditEscape("a\x01\x1b"
                           "b\tc"),
            "ab\tc");
  EXPECT_EQ(IHEauditEscape("\xef\xbf\xbe"
                           "x"),
            "x");  // U+FFFE
  // A null value still gives an empty element here, while StringElement leaves the element out for
  // an empty text.
  EXPECT_EQ(IHEauditFormat::Element("PatientID", nullptr), "<PatientID/>");
  EXPECT_EQ(IHEauditFormat::StringElement("SUID", ""), "");
}

TEST(AuditTrail, EveryBodyInARootElementIsWellFormed) {
  if (!std::filesystem::exists("/usr/bin/xmllint")) GTEST_SKIP() << "xmllint not installed";
  IHEauditFormat f;
  EXPECT_STREQ(f.GetName(), "IHEYr4");
  // Wrap gives nothing for this format, so the loop below adds its own root element around each
  // body.
  EXPECT_EQ(f.Wrap("Export", "<x/>"), "");
  // Holds all five markup characters, a forbidden control byte and non-ASCII letters, so each body
  // that takes it exercises escaping and dropping together.
  const char *hostile = "<script>&'\"\x01 Dvořák";
  const char *uids[] = {"1.2.3", "", nullptr};
  IHEauditPatient p = auditPatient(hostile, "DOE^JOHN", uids, 3);
  IHEauditNode node;
  node.ip = "10.0.0.1";
  node.hostName = hostile;
  node.aet = "AE<1>";
  IHEauditObjectAction action;
  action.action = hostile;
  action.accessionNumber = "A&1";
  action.studyUid = "1.2";
  action.patient = p;
  action.hasUser = 1;
  action.localUser = hostile;
  action.instanceCount = 12;
  IHEauditMedia media;
  media.mediaId = hostile;
  media.mediaType = "CD";
  media.patients = &p;
  media.patientCount = 1;
  media.localPrinter = "lp<0>";
  media.destination = node;
  const std::string bodies[] = {
      f.UserLoginBody(hostile, "Login"),
      f.ActorConfigBody(hostile, "Selection Window", hostile),
      f.ActorStartStopBody("", hostile, "Start"),
      f.AuditLogUsedBody(nullptr, hostile),
      f.InstancesBody(node, action),
      f.ObjectActionBody(action),
      f.DicomQueryBody(node, "1.2.840", "1.2.840.10008.1.2", hostile),
      f.MediaBody(media, hostile),
      f.SecurityAlertBody(hostile, hostile),
  };
  // A patient with two study UIDs of which the second is empty holds one SUID.
  const std::string patientOnly = f.ObjectActionBody(IHEauditObjectAction{});
  // A default action still writes the patient with its two empty elements, and nothing for the
  // unset fields.
  EXPECT_EQ(patientOnly, "<Patient><PatientID/><PatientName/></Patient>");
  // Bodies are picked by position: 7 is the media body and 5 the object action, so reordering the
  // array breaks these checks. The element name is compared exactly as spelled here.
  EXPECT_NE(bodies[7].find("<MediatType>CD</MediatType>"), std::string::npos);
  EXPECT_NE(bodies[7].find("<Destination><LocalPrinter>lp&lt;0&gt;</LocalPrinter><Node>"),
            std::string::npos);
  EXPECT_NE(bodies[5].find("<NumberOfInstances>12</NumberOfInstances>"), std::string::npos);
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/qyauditXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  for (size_t i = 0; i < std::size(bodies); ++i) {
    std::string path = std::string(tmpl) + "/m" + std::to_string(i) + ".xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint reads it.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Message>" << bodies[i]
                        << "</Message>";
    // With --noout xmllint prints nothing for a well-formed file, so any output is an error
    // message.
    EXPECT_EQ(run("xmllint --noout '" + path + "' 2>&1"), "") << bodies[i];
  }
  std::filesystem::remove_all(tmpl);
  int suids = 0;
  for (size_t at = bodies[5].find("<SUID>"); at != std::string::npos;
       at = bodies[5].find("<SUID>", at + 1))
    ++suids;
  EXPECT_EQ(suids, 2);  // the action's own and the patient's one non-empty UID
}

}  // namespace
