// Acquisition and camera protocols, equipment and secondary-capture equipment,
// frame of reference and ultrasound frame.
#pragma once

#include "Ob_db/Db/DBrecords.h"

#define OB_DECLARE_PROTOCOL(Name, Type)      \
  int OB##Name##VaSet(Type *record, ...);    \
  int OB##Name##VaGet(Type *record, ...);    \
  int OB##Name##Free(Type *record);
OB_DECLARE_PROTOCOL(acqProtocol, acqProtocolOB)
OB_DECLARE_PROTOCOL(camProtocol, camProtocolOB)
OB_DECLARE_PROTOCOL(equipment, equipmentOB)
OB_DECLARE_PROTOCOL(equipSC, equipSCOB)
OB_DECLARE_PROTOCOL(frameOfRef, frameOfRefOB)
OB_DECLARE_PROTOCOL(frameUS, frameUSOB)
#undef OB_DECLARE_PROTOCOL

// The sub-record, made when missing and create is non-zero; null on failure.
camProtocolOB *_OBacqProtocolCamProtocol(acqProtocolOB *parent, int create);
equipSCOB *_OBequipmentEquipmentSC(equipmentOB *parent, int create);
frameUSOB *_OBframeOfRefFrameUS(frameOfRefOB *parent, int create);
