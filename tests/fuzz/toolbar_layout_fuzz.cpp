// The toolbar layout file "toolbars.xml" from outside: read whole, then every
// definition's names looked up as the main frame would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/QyUIcustomToolBar.h"
#include "ui/QyUItoolbarLayout.h"
#include "ui/QyUItoolbarNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/qy_fuzz_toolbars_" + std::to_string(getpid()) + ".xml";
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CToolbarLayout layout;
  layout.ReadFile(path.c_str());
  for (const QYUI_MAIN_TOOLBAR &t : QyUImainToolbars) {
    CToolbarLayoutEntry *entry = layout.Find(t.name);
    if (!entry) continue;
    for (POSITION pos = entry->m_buttons.GetHeadPosition(); pos;)
      FindCodeByName(entry->m_buttons.GetNext(pos), t.names);
  }
  for (POSITION pos = layout.m_order.GetHeadPosition(); pos;)
    layout.Find(layout.m_order.GetNext(pos));
  return 0;
}
