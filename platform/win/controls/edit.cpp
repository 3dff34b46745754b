#include "platform/win/controls/control.h"
namespace controls {
void registerEdit() {}
}  // namespace controls
