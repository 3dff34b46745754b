// The audit trail: one operation per security-relevant event, a per-kind
// switch that the concrete trail answers (cached, -1 undecided), a format
// object that builds the IHE Year-4 style XML body of each event and two
// send operations. The trail of this system is the null trail: it leaves
// every kind undecided and sends nothing; a test may install another.
//
// Every outside text that enters a body is checked: a text that is not
// UTF-8 becomes empty, characters XML 1.0 forbids are dropped and the markup
// characters are escaped.
#pragma once

#include <cstdint>
#include <string>

enum IHEauditKind : int32_t {
  IHE_ACTORCONFIG = 0,
  IHE_ACTORSTARTSTOP,
  IHE_AUDITLOGUSED,
  IHE_BEGINSTORINGINSTANCES,
  IHE_DICOMINSTANCESDELETED,
  IHE_DICOMINSTANCESUSED,
  IHE_DICOMQUERY,
  IHE_EXPORT,
  IHE_IMPORT,
  IHE_INSTANCESSENT,
  IHE_INSTANCESSTORED,
  IHE_SECURITYALERT,
  IHE_STUDYDELETED,
  IHE_USERAUTHENTICATED,
  IHE_KIND_COUNT
};

// The kind's name ("ACTORCONFIG" ...), "???" outside 0..13.
const char *IHEauditEventName(int32_t index);

// Input records; every text may be null.
struct IHEauditNode {
  const char *ip = nullptr;
  const char *hostName = nullptr;
  const char *aet = nullptr;
};
struct IHEauditPatient {
  const char *patientId = nullptr;
  const char *patientName = nullptr;
  int32_t studyUidCount = 0;
  const char *const *studyUids = nullptr;
};
struct IHEauditObjectAction {
  const char *action = nullptr;
  const char *accessionNumber = nullptr;
  const char *studyUid = nullptr;
  IHEauditPatient patient;
  int32_t hasUser = 0;
  const char *localUser = nullptr;
  int32_t instanceCount = 0;
};
struct IHEauditMedia {
  const char *mediaId = nullptr;
  const char *mediaType = nullptr;
  int32_t patientCount = 0;
  const IHEauditPatient *patients = nullptr;
  const char *localPrinter = nullptr;
  IHEauditNode destination;
};

// A checked text: empty when `text` is not UTF-8, without the characters
// XML 1.0 forbids, with " & ' < > escaped.
std::string IHEauditEscape(const char *text);

// The message format: each event's body, handed with the event's element
// name to Wrap, whose result is the message.
class IHEauditFormatBase {
 public:
  virtual ~IHEauditFormatBase() = default;
  virtual const char *GetName() const = 0;
};

class IHEauditFormat : public IHEauditFormatBase {
 public:
  const char *GetName() const override { return "IHEYr4"; }

  // The bodies (fragments without a root).
  virtual std::string UserLoginBody(const char *userName, const char *action);
  virtual std::string ActorConfigBody(const char *user, const char *configType,
                                      const char *description);
  virtual std::string ActorStartStopBody(const char *user, const char *actorName,
                                         const char *action);
  virtual std::string AuditLogUsedBody(const char *user, const char *usage);
  // Begin storing, stored and sent.
  virtual std::string InstancesBody(const IHEauditNode &node, const IHEauditObjectAction &action);
  // Deleted, used and study deleted.
  virtual std::string ObjectActionBody(const IHEauditObjectAction &action);
  virtual std::string DicomQueryBody(const IHEauditNode &requestor, const char *sopClassUid,
                                     const char *transferSyntaxUid, const char *keys);
  // Export and import.
  virtual std::string MediaBody(const IHEauditMedia &media, const char *user);
  virtual std::string SecurityAlertBody(const char *alertType, const char *description);

  // The message around a body; empty in this system.
  virtual std::string Wrap(const char *elementName, const std::string &body);

  // "<name>value</name>", "<name/>" for a null value.
  static std::string Element(const char *name, const char *value);
  // Nothing for a null or empty value, else Element.
  static std::string StringElement(const char *name, const char *value);
};

class IHEauditTrail {
 public:
  IHEauditTrail();
  virtual ~IHEauditTrail();
  IHEauditTrail(const IHEauditTrail &) = delete;
  IHEauditTrail &operator=(const IHEauditTrail &) = delete;

  virtual void UserLogin(const char *userName);
  virtual void UserLogout(const char *userName);
  virtual void UserLoginFailure(const char *userName);
  virtual void ActorConfig(const char *configType, const char *description);
  virtual void ActorStart(const char *actorName);
  virtual void ActorStop(const char *actorName);
  virtual void AuditLogUsed(const char *usage);
  virtual void BeginStoringInstances(const IHEauditNode &node, const IHEauditObjectAction &action);
  virtual void DICOMInstancesDeleted(const IHEauditObjectAction &action);
  virtual void DICOMInstancesUsed(const IHEauditObjectAction &action);
  virtual void DicomQuery(const IHEauditNode &requestor, const char *sopClassUid,
                          const char *transferSyntaxUid, const char *keys);
  virtual void Export(const IHEauditMedia &media);
  virtual void Import(const IHEauditMedia &media);
  virtual void InstancesSent(const IHEauditNode &node, const IHEauditObjectAction &action);
  virtual void InstancesStored(const IHEauditNode &node, const IHEauditObjectAction &action);
  virtual void SecurityAlert(const char *alertType, const char *description);
  virtual void StudyDeleted(const IHEauditObjectAction &action);
  virtual void SendForPatient(const char *patientId, const char *kindName,
                              const std::string &message) = 0;
  virtual void Send(const char *kindName, const std::string &message) = 0;
  // Non-zero sends, 0 does not, -1 undecided (asked again next time).
  virtual int32_t IsEnabled(int32_t kind) = 0;
  virtual void ActorStartStop(const char *actorName, const char *action);

  const std::string &GetLocalUser() const { return m_localUser; }

 protected:
  IHEauditFormat *format() { return m_format; }

 private:
  bool enabled(int32_t kind);

  std::string m_localUser;
  IHEauditFormat *m_format;
  int32_t m_enabled[IHE_KIND_COUNT];
};

class IHEnullAuditTrail : public IHEauditTrail {
 public:
  void SendForPatient(const char *, const char *, const std::string &) override {}
  void Send(const char *, const std::string &) override {}
  int32_t IsEnabled(int32_t) override { return -1; }
};

// The current trail: the null trail, made on first use, unless one was set.
IHEauditTrail *IHEgetAuditTrail();
// Installs a trail (null: the null trail again); the previous one. The
// caller keeps ownership of the trail it installs.
IHEauditTrail *IHEsetAuditTrail(IHEauditTrail *trail);
