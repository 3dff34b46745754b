// Display texts of DICOM values: ISO 2022 texts shown in the Japanese code
// page 932 and back, and the person name group a user wants to see.
#pragma once

#include <stdint.h>

#include "platform/mfc/afxstr.h"

// Under code page 932 the ISO 2022 text converted to code page 932; otherwise
// the text unchanged. A text that cannot be converted comes back unchanged.
CString MMtextForDisplay(const char *text);
// Under code page 932 the text converted to ISO 2022 (two-byte runs opened by
// ESC $ B, closed by ESC ( J); with dropFinalEscape a closing escape at the
// very end is cut. Otherwise the text unchanged.
CString MMtextForDicom(const char *text, int32_t dropFinalEscape);
// One of the "="-separated groups of a person name (1 alphabetic,
// 2 ideographic, 3 phonetic) as AppConfig DisplayedGroupName and
// DisplayedGroupName2 choose: the first non-empty of the chosen group, the
// second choice and the remaining group; without the spaces that pad it.
CString MMpersonNameForDisplay(const char *name);
// The same of a name shown beside the listed one it was compared with: first
// the group both hold (in the chosen order), then each group the listing
// lacks in parentheses ("DOE (ドウ)"), so that a reader sees which group was
// compared. Without a group in common, or listed null, as above.
CString MMpersonNameBesideListed(const char *name, const char *listed);
