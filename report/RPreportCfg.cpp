#include "report/RPmanager.h"

void CRPmanager::ShowSettings() {}
