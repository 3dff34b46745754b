#include "platform/win/controls/control.h"
namespace controls {
void registerTooltip() {}
}  // namespace controls
