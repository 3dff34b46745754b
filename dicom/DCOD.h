// The DICOM dataset library in one include.
#pragma once
#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODlist.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtree.h"
#include "dicom/DCODwriter.h"
