// The audit trail and its message bodies.
#include "Sl/IHEaudit.h"

#include <cstdio>

namespace {

// Builds XML message bodies for audit events and hands them to the installed trail for sending. An
// event method first asks whether its kind is enabled, then has the format object build the body,
// passes that through Wrap and gives the result to Send, or to SendForPatient when the event
// concerns patients. The bodies are put together from small helpers that escape values on the way
// in. Callers reach the trail through IHEgetAuditTrail, which supplies a null trail until one is
// installed.
const char *const kKindNames[IHE_KIND_COUNT] = {"ACTORCONFIG",
                                                "ACTORSTARTSTOP",
                                                "AUDITLOGUSED",
                                                "BEGINSTORINGINSTANCES",
                                                "DICOMINSTANCESDELETED",
                                                "DICOMINSTANCESUSED",
                                                "DICOMQUERY",
                                                "EXPORT",
                                                "IMPORT",
                                                "INSTANCESSENT",
                                                "INSTANCESSTORED",
                                                "SECURITYALERT",
                                                "STUDYDELETED",
                                                "USERAUTHENTICATED"};

// Null means that the null trail serves. The pointer is not owned: nothing here deletes it, so an
// installed trail must outlive its use.
IHEauditTrail *gInstalled = nullptr;

// The code point at `p` and its length; 0 for a malformed sequence
// (cut short, stray continuation, overlong, surrogate, beyond U+10FFFF).
int decode(const unsigned char *p, uint32_t *cp) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // The lead byte gives the length: 0xC3 starts 2 bytes, 0xE2 starts 3, 0xF0 starts 4. Stray
  // continuations and 0xC0 or 0xC1 give 0. Bytes from 0xF5 up fall through to 3, which is why the
  // next line rejects a 3 whose lead is 0xF0 or more.
  int n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (!n || (n == 3 && c >= 0xF0)) return 0;
  // Keeps the payload bits of the lead byte: the mask is 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
  // 4. For E2 82 AC, v starts as 2, becomes 0x82 and ends as 0x20AC.
  uint32_t v = c & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    // The string's terminator is no continuation byte either, so a sequence cut short stops here
    // and nothing beyond the terminator is read.
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (p[i] & 0x3F);
  }
  // Smallest code point that needs n bytes, indexed by n. E0 80 80 decodes to 0, below 0x800, and
  // is refused as overlong.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// Valid UTF-8 can still hold characters that XML 1.0 forbids even when escaped, such as most
// control characters, U+FFFE and U+FFFF.
bool allowedInXml(uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

std::string open(const char *name) { return std::string("<") + name + ">"; }
std::string close(const char *name) { return std::string("</") + name + ">"; }

std::string userPart(const char *user) {
  return open("User") + IHEauditFormat::Element("LocalUser", user) + close("User");
}

bool hasText(const char *text) { return text && *text; }

// Fields without text are left out, but the enclosing element stays, so a node with nothing set
// gives an empty pair of tags.
std::string nodePart(const char *name, const IHEauditNode &node) {
  return open(name) + IHEauditFormat::StringElement("IP", node.ip) +
         IHEauditFormat::StringElement("Hname", node.hostName) +
         IHEauditFormat::StringElement("AET", node.aet) + close(name);
}

// PatientID and PatientName appear even when null or empty, while study UIDs without text are
// skipped. A null UID array is accepted whatever the count says.
std::string patientPart(const char *name, const IHEauditPatient &patient) {
  std::string out = open(name) + IHEauditFormat::Element("PatientID", patient.patientId) +
                    IHEauditFormat::Element("PatientName", patient.patientName);
  if (patient.studyUids)
    for (int32_t i = 0; i < patient.studyUidCount; ++i)
      out += IHEauditFormat::StringElement("SUID", patient.studyUids[i]);
  return out + close(name);
}

// With a null name the parts come without an enclosing element, for bodies that consist of nothing
// else. The user appears only when hasUser is set, and the number of instances only when above 0.
std::string objectActionPart(const char *name, const IHEauditObjectAction &a) {
  std::string out = name ? open(name) : std::string();
  out += IHEauditFormat::StringElement("ObjectAction", a.action);
  out += IHEauditFormat::StringElement("AccessionNumber", a.accessionNumber);
  out += IHEauditFormat::StringElement("SUID", a.studyUid);
  out += patientPart("Patient", a.patient);
  if (a.hasUser) out += userPart(a.localUser);
  if (a.instanceCount > 0)
    out += IHEauditFormat::Element("NumberOfInstances", std::to_string(a.instanceCount).c_str());
  if (name) out += close(name);
  return out;
}

}  // namespace

const char *IHEauditEventName(int32_t index) {
  return index >= 0 && index < IHE_KIND_COUNT ? kKindNames[index] : "???";
}

// Characters forbidden in XML are dropped one by one, but a single malformed sequence empties the
// whole result. "A&B" followed by byte 0x01 gives A&amp;B, whereas "A&B" followed by a lone 0x80
// gives an empty text.
std::string IHEauditEscape(const char *text) {
  std::string out;
  if (!text) return out;
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p) {
    uint32_t cp = 0;
    int n = decode(p, &cp);
    if (!n) return std::string();
    if (allowedInXml(cp)) {
      switch (cp) {
        case '"':
          out += "&quot;";
          break;
        case '&':
          out += "&amp;";
          break;
        case '\'':
          out += "&apos;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        default:
          // Copies all n bytes of the character, so multibyte text stays UTF-8 and is not turned
          // into numeric references.
          out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
      }
    }
    p += n;
  }
  return out;
}

// --- the format ---------------------------------------------------------------------------

std::string IHEauditFormat::Element(const char *name, const char *value) {
  // Null gives <Name/>, whereas an empty value gives <Name></Name>. The name itself is not escaped
  // and must already be a valid element name.
  if (!value) return std::string("<") + name + "/>";
  return open(name) + IHEauditEscape(value) + close(name);
}

// For optional fields: null or empty text leaves the element out altogether, where Element would
// still write it.
std::string IHEauditFormat::StringElement(const char *name, const char *value) {
  return hasText(value) ? Element(name, value) : std::string();
}

// Both arguments are ignored and the result is empty, so a body wrapped by this version is not
// carried on to Send.
std::string IHEauditFormat::Wrap(const char *, const std::string &) { return std::string(); }

std::string IHEauditFormat::UserLoginBody(const char *userName, const char *action) {
  return Element("LocalUsername", userName) + Element("Action", action);
}

std::string IHEauditFormat::ActorConfigBody(const char *user, const char *configType,
                                            const char *description) {
  // The order of the elements is set here and differs from that of the parameters: the user stands
  // between the description and the type.
  return Element("Description", description) + userPart(user) + Element("ConfigType", configType);
}

std::string IHEauditFormat::ActorStartStopBody(const char *user, const char *actorName,
                                               const char *action) {
  return Element("ActorName", actorName) + Element("ApplicationAction", action) + userPart(user);
}

std::string IHEauditFormat::AuditLogUsedBody(const char *user, const char *usage) {
  return Element("Usage", usage) + userPart(user);
}

std::string IHEauditFormat::InstancesBody(const IHEauditNode &node,
                                          const IHEauditObjectAction &action) {
  return nodePart("RNode", node) + objectActionPart("InstanceActionDescription", action);
}

std::string IHEauditFormat::ObjectActionBody(const IHEauditObjectAction &action) {
  // The null name leaves out the enclosing element, unlike InstancesBody, which needs one to set
  // the action apart from the node.
  return objectActionPart(nullptr, action);
}

// The query's class, syntax and keys are written even when empty; only the requestor's own fields
// can be missing.
std::string IHEauditFormat::DicomQueryBody(const IHEauditNode &requestor, const char *sopClassUid,
                                           const char *transferSyntaxUid, const char *keys) {
  return nodePart("Requestor", requestor) + Element("CUID", sopClassUid) +
         Element("SyntaxUID", transferSyntaxUid) + Element("Keys", keys);
}

std::string IHEauditFormat::MediaBody(const IHEauditMedia &media, const char *user) {
  std::string out = StringElement("MediaID", media.mediaId);
  // The element's name is part of the message format as peers read it.
  out += StringElement("MediatType", media.mediaType);
  if (media.patients)
    for (int32_t i = 0; i < media.patientCount; ++i)
      out += patientPart("Patient", media.patients[i]);
  const IHEauditNode &d = media.destination;
  // Computed apart from the printer because it is needed twice: Destination appears for a printer
  // or a node, the inner Node only if one of its fields has text. A printer LP1 alone gives a
  // Destination holding just LocalPrinter.
  bool node = hasText(d.ip) || hasText(d.hostName) || hasText(d.aet);
  if (hasText(media.localPrinter) || node) {
    out += open("Destination") + StringElement("LocalPrinter", media.localPrinter);
    if (node) out += nodePart("Node", d);
    out += close("Destination");
  }
  return out + userPart(user);
}

std::string IHEauditFormat::SecurityAlertBody(const char *alertType, const char *description) {
  return Element("AlertType", alertType) + Element("Description", description);
}

// --- the trail ----------------------------------------------------------------------------

IHEauditTrail::IHEauditTrail() : m_format(new IHEauditFormat) {
  // -1 marks a kind whose setting has not been asked for yet; 0 could not serve, as it means
  // disabled.
  for (int32_t &e : m_enabled) e = -1;
}

// The trail owns its format object, so the format must come from new and must not be shared
// between trails.
IHEauditTrail::~IHEauditTrail() { delete m_format; }

// Asks IsEnabled on first use and keeps the answer, so a later change of the setting goes
// unnoticed by this trail. An answer of -1 counts as disabled but is asked for again next time;
// any other nonzero value enables the kind. The kind is used as an index unchecked and must be a
// valid constant.
bool IHEauditTrail::enabled(int32_t kind) {
  int32_t &cached = m_enabled[kind];
  if (cached == -1) cached = IsEnabled(kind);
  return cached != -1 && cached != 0;
}

// Login, logout and failure share one kind and one event name, so they are enabled together and
// only the Action text tells them apart. The user is the one passed in, not m_localUser, which the
// events further down use.
void IHEauditTrail::UserLogin(const char *userName) {
  if (!enabled(IHE_USERAUTHENTICATED)) return;
  Send(IHEauditEventName(IHE_USERAUTHENTICATED),
       m_format->Wrap("UserAuthenticated", m_format->UserLoginBody(userName, "Login")));
}

void IHEauditTrail::UserLogout(const char *userName) {
  if (!enabled(IHE_USERAUTHENTICATED)) return;
  Send(IHEauditEventName(IHE_USERAUTHENTICATED),
       m_format->Wrap("UserAuthenticated", m_format->UserLoginBody(userName, "Logout")));
}

void IHEauditTrail::UserLoginFailure(const char *userName) {
  if (!enabled(IHE_USERAUTHENTICATED)) return;
  Send(IHEauditEventName(IHE_USERAUTHENTICATED),
       m_format->Wrap("UserAuthenticated", m_format->UserLoginBody(userName, "Failure")));
}

void IHEauditTrail::ActorConfig(const char *configType, const char *description) {
  if (!enabled(IHE_ACTORCONFIG)) return;
  Send(IHEauditEventName(IHE_ACTORCONFIG),
       m_format->Wrap("ActorConfig",
                      m_format->ActorConfigBody(m_localUser.c_str(), configType, description)));
}

void IHEauditTrail::ActorStart(const char *actorName) { ActorStartStop(actorName, "Start"); }
void IHEauditTrail::ActorStop(const char *actorName) { ActorStartStop(actorName, "Stop"); }

// Start and stop meet here, so one setting governs both and ApplicationAction carries the
// difference.
void IHEauditTrail::ActorStartStop(const char *actorName, const char *action) {
  if (!enabled(IHE_ACTORSTARTSTOP)) return;
  Send(IHEauditEventName(IHE_ACTORSTARTSTOP),
       m_format->Wrap("ActorStartStop",
                      m_format->ActorStartStopBody(m_localUser.c_str(), actorName, action)));
}

void IHEauditTrail::AuditLogUsed(const char *usage) {
  if (!enabled(IHE_AUDITLOGUSED)) return;
  Send(IHEauditEventName(IHE_AUDITLOGUSED),
       m_format->Wrap("AuditLogUsed", m_format->AuditLogUsedBody(m_localUser.c_str(), usage)));
}

void IHEauditTrail::BeginStoringInstances(const IHEauditNode &node,
                                          const IHEauditObjectAction &action) {
  if (!enabled(IHE_BEGINSTORINGINSTANCES)) return;
  // The patient ID is passed separately from the body, straight from the action: it is not escaped
  // and may be null.
  SendForPatient(action.patient.patientId, IHEauditEventName(IHE_BEGINSTORINGINSTANCES),
                 m_format->Wrap("BeginStoringInstances", m_format->InstancesBody(node, action)));
}

void IHEauditTrail::InstancesSent(const IHEauditNode &node, const IHEauditObjectAction &action) {
  if (!enabled(IHE_INSTANCESSENT)) return;
  SendForPatient(action.patient.patientId, IHEauditEventName(IHE_INSTANCESSENT),
                 m_format->Wrap("InstancesSent", m_format->InstancesBody(node, action)));
}

void IHEauditTrail::InstancesStored(const IHEauditNode &node, const IHEauditObjectAction &action) {
  if (!enabled(IHE_INSTANCESSTORED)) return;
  SendForPatient(action.patient.patientId, IHEauditEventName(IHE_INSTANCESSTORED),
                 m_format->Wrap("InstancesStored", m_format->InstancesBody(node, action)));
}

// The deletion and use events have no peer node, so their body is the bare action without an
// enclosing description element.
void IHEauditTrail::DICOMInstancesDeleted(const IHEauditObjectAction &action) {
  if (!enabled(IHE_DICOMINSTANCESDELETED)) return;
  SendForPatient(action.patient.patientId, IHEauditEventName(IHE_DICOMINSTANCESDELETED),
                 m_format->Wrap("DICOMInstancesDeleted", m_format->ObjectActionBody(action)));
}

void IHEauditTrail::DICOMInstancesUsed(const IHEauditObjectAction &action) {
  if (!enabled(IHE_DICOMINSTANCESUSED)) return;
  SendForPatient(action.patient.patientId, IHEauditEventName(IHE_DICOMINSTANCESUSED),
                 m_format->Wrap("DICOMInstancesUsed", m_format->ObjectActionBody(action)));
}

void IHEauditTrail::StudyDeleted(const IHEauditObjectAction &action) {
  if (!enabled(IHE_STUDYDELETED)) return;
  SendForPatient(action.patient.patientId, IHEauditEventName(IHE_STUDYDELETED),
                 m_format->Wrap("StudyDeleted", m_format->ObjectActionBody(action)));
}

void IHEauditTrail::DicomQuery(const IHEauditNode &requestor, const char *sopClassUid,
                               const char *transferSyntaxUid, const char *keys) {
  if (!enabled(IHE_DICOMQUERY)) return;
  // A query belongs to no single patient, so it goes through Send; its keys travel only in the
  // body.
  Send(IHEauditEventName(IHE_DICOMQUERY),
       m_format->Wrap("DicomQuery",
                      m_format->DicomQueryBody(requestor, sopClassUid, transferSyntaxUid, keys)));
}

// Sent for the patient of media that hold exactly one.
static const char *onlyPatientId(const IHEauditMedia &media) {
  // Two patients, none, a null array or a missing ID all give an empty string, so the caller never
  // passes null on.
  return media.patientCount == 1 && media.patients && media.patients[0].patientId
             ? media.patients[0].patientId
             : "";
}

void IHEauditTrail::Export(const IHEauditMedia &media) {
  if (!enabled(IHE_EXPORT)) return;
  // The patient ID is empty when the media hold several patients, but the body still lists each of
  // them.
  SendForPatient(onlyPatientId(media), IHEauditEventName(IHE_EXPORT),
                 m_format->Wrap("Export", m_format->MediaBody(media, m_localUser.c_str())));
}

void IHEauditTrail::Import(const IHEauditMedia &media) {
  if (!enabled(IHE_IMPORT)) return;
  SendForPatient(onlyPatientId(media), IHEauditEventName(IHE_IMPORT),
                 m_format->Wrap("Import", m_format->MediaBody(media, m_localUser.c_str())));
}

void IHEauditTrail::SecurityAlert(const char *alertType, const char *description) {
  if (!enabled(IHE_SECURITYALERT)) return;
  Send(IHEauditEventName(IHE_SECURITYALERT),
       m_format->Wrap("SecurityAlert", m_format->SecurityAlertBody(alertType, description)));
}

// Never returns null, so callers can raise events without a check. The null trail is created on
// the first call that finds nothing installed and then lives until the program ends.
IHEauditTrail *IHEgetAuditTrail() {
  if (gInstalled) return gInstalled;
  static IHEnullAuditTrail nullTrail;
  return &nullTrail;
}

IHEauditTrail *IHEsetAuditTrail(IHEauditTrail *trail) {
  // Fetched before the pointer changes, so the caller can put the old trail back later. With
  // nothing installed this is the null trail, which may be installed like any other; passing null
  // also brings it back.
  IHEauditTrail *previous = IHEgetAuditTrail();
  gInstalled = trail;
  return previous;
}
