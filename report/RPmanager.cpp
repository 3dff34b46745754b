#include "report/RPmanager.h"
