// How a bar keeps a reference-counted object across idle passes.
#pragma once

// The slot takes a reference on object and gives back the one it held.
template <class T>
void MMholdRef(T *&slot, T *object) {
  if (object == slot) return;
  if (object) object->AddRef();
  if (slot) slot->Release();
  slot = object;
}
