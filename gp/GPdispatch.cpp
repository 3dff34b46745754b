/*
 * Picks the kernel that fits the element types of an operator's operands and runs it. Depending on
 * the descriptor's mode, types are matched operand by operand or through one common type; operands
 * that do not fit are swapped for converted temporaries, and the caller's arrays are put back
 * afterwards. When matching reports GP_E_FRAMES, the dispatcher binds one frame after another to
 * the same nodes and calls itself for each. Array state 2 marks an output the engine made; it
 * drops to 0 once an operator consumes the array or the run fails.
 */
#include "gp/GPdispatch.h"

#include <initializer_list>
#include <new>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"

namespace {

// Rows and columns by type code; 'u' is 13 and 'U' the single cell of 14.
const char* const kPromotion[15] = {
    "xxxxxxxxxxxxuux",  // x
    "xddddddddddduud",  // d
    "xdffffffffffuuf",  // f
    "xdfLLLLLLLLLuuL",  // L
    "xdfLIIIIIIIIuuI",  // I
    "xdfLIllllllluul",  // l
    "xdfLIliiiiiiuui",  // i
    "xdfLIliSiSiSuuS",  // S
    "xdfLIliissssuus",  // s
    "xdfLIliSsCsCuuC",  // C
    "xdfLIliissccuuc",  // c
    "xdfLIliSsCcbuub",  // b
    "uuuuuuuuuuuupup",  // p
    "uuuuuuuuuuuuuuu",  // u
    "xdfLIliSsCcbpuU",  // 14
};

// Turns a table letter back into its code. Both u cases are handled before the search, and a
// letter not found also becomes GP_u, which the table then carries through further promotions.
int letterCode(char ch) {
  if (ch == 'U') return GP_undet;
  if (ch == 'u') return GP_u;
  static const char letters[] = GP_TYPE_LETTERS;
  for (int i = 0; i < 13; ++i)
    if (letters[i] == ch) return i;
  return GP_u;
}

constexpr int kMaxOperands = 16;

int posIn(const GPtypeList& t, int code) {
  for (int i = 0; i < t.count; ++i)
    if (t.codes[i] == code) return i;
  return -1;
}

// Promotes a start type with each type of the list in turn. GP_undet leaves the other type
// unchanged, so starting from it gives the list's own common type. That type need not be in the
// list: S and s give i.
int fold(int start, const GPtypeList& t) {
  int c = start;
  for (int i = 0; i < t.count; ++i) c = GPpromoteTypes(c, t.codes[i]);
  return c;
}

int listLength(const GPnodeList* e) {
  int n = 0;
  for (; e; e = e->next) ++n;
  return n;
}

// Relies on the code order, in which b, p, u and the undetermined type come after c. Those are the
// types the per-operand matching will not convert.
bool isElementType(int t) { return t >= GP_x && t <= GP_c; }

// Arrays swapped into operand nodes for one matching attempt. A swap keeps
// the node's reference with the caller's array: the temporaries are owned
// here and freed outright.
struct Swap {
  GPdataNode* node;
  GParray* caller;
  GParray* temp;
};

struct Swaps {
  Swap inputs[kMaxOperands];
  int nInputs = 0;
  Swap outputs[kMaxOperands];
  int nOutputs = 0;
};

GParray* newTypedLike(const GParray* a, int wanted) {
  GParray* t = new (std::nothrow) GParray(a->ndims, a->dims, wanted);
  if (t && t->status == GP_E_NOMEM) {
    delete t;
    return nullptr;
  }
  return t;
}

// Evaluates "convert"(src) into dest; the status lands in dest.
int convertInto(GParray* dest, GParray* src) {
  GPdataNode* fresh = GPnewDataNode(src);
  if (!fresh) return dest->status = GP_E_NOMEM;
  GPdataNode* root = GPnodeConvert(fresh);
  if (!root) {
    GPreleaseGraph(fresh);
    return dest->status = GP_E_NOMEM;
  }
  GPevaluateInto(dest, root);
  return dest->status;
}

// Replaces an input by a converted copy. The swap is recorded even when the conversion fails, so
// that restore can free the temporary and put the caller's array back. A shape reference to the
// old array moves to the copy, which has the same dimensions.
int convertInput(GPdataNode* d, int wanted, Swaps& sw, GParray*& shapeRef) {
  if (sw.nInputs >= kMaxOperands) return GP_E_BADARG;
  GParray* src = d->array;
  GParray* t = newTypedLike(src, wanted);
  if (!t) return GP_E_NOMEM;
  int st = convertInto(t, src);
  d->array = t;
  sw.inputs[sw.nInputs++] = Swap{d, src, t};
  if (shapeRef == src) shapeRef = t;
  return st;
}

// Gives the kernel a temporary of a type it can write. The caller's contents are not copied in, so
// the kernel must not count on reading earlier values from this output.
int substituteOutput(GPdataNode* d, int wanted, Swaps& sw, GParray*& shapeRef) {
  if (sw.nOutputs >= kMaxOperands) return GP_E_BADARG;
  GParray* caller = d->array;
  GParray* t = newTypedLike(caller, wanted);
  if (!t) return GP_E_NOMEM;
  d->array = t;
  sw.outputs[sw.nOutputs++] = Swap{d, caller, t};
  if (shapeRef == caller) shapeRef = t;
  return 0;
}

// Puts the caller's arrays back. Results reach a substituted output only
// after a successful kernel, so a failure leaves the caller's output as it was.
int restore(Swaps& sw, int st) {
  // Backwards, because one node can be swapped twice when it serves as two operands with different
  // type lists. The second swap then holds the first temporary as its caller array; undoing the
  // first swap first would leave the node pointing at freed memory.
  for (int i = sw.nInputs - 1; i >= 0; --i) {
    Swap& s = sw.inputs[i];
    s.node->array = s.caller;
    delete s.temp;
  }
  sw.nInputs = 0;
  for (int i = sw.nOutputs - 1; i >= 0; --i) {
    Swap& s = sw.outputs[i];
    // A failure here becomes the final status. Later outputs are then no longer copied back, but
    // their arrays are still restored and their temporaries freed.
    if (st == 0) st = convertInto(s.caller, s.temp);
    s.node->array = s.caller;
    delete s.temp;
  }
  sw.nOutputs = 0;
  return st;
}

// After a failure, drops the mark from outputs the engine made, so they are no longer kept as
// results waiting for a consumer.
void retireEngineOutputs(GPopNode* op) {
  for (GPnodeList* e = op->outputs; e; e = e->next) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (d && d->array && d->array->state == 2) d->array->state = 0;
  }
}

// An empty array made by the engine for an output, bound to its node.
int bindNewOutput(GPdataNode* d, const GParray* shapeRef, int type) {
  GParray* t = new (std::nothrow) GParray;
  if (!t) return GP_E_NOMEM;
  t->state = 2;
  if (shapeRef) {
    t->CopyShape(shapeRef);
    if (t->status == GP_E_NOMEM) {
      delete t;
      return GP_E_NOMEM;
    }
  }
  t->type = type;
  d->SetArray(t);
  return 0;
}

int runKernel(const GPopDescriptor* desc, GPopNode* op, int index) {
  // The index is tested first, then the operator's check runs, and only then is an empty kernel
  // slot reported. A failing check therefore hides GP_E_NOMETHOD.
  if (index < 0 || index >= desc->kernelCount || !desc->kernels) return GP_E_BADTYPE;
  int st = op->check ? op->check(op) : 0;
  if (st) return st;
  GPkernel k = desc->kernels[index];
  return k ? k(op) : GP_E_NOMETHOD;
}

int matchCommon(const GPopDescriptor* desc, GPopNode* op) {
  const int nIn = listLength(op->inputs), nOut = listLength(op->outputs);
  // The declared types are indexed by operand position below, so more operands than declared types
  // would read past the lists. Fewer are accepted.
  if (nIn > desc->inputs.count || nOut > desc->outputs.count || !desc->types ||
      desc->typeListCount < 1)
    return GP_E_BADARG;
  const GPtypeList& T = desc->types[0];

  int c = GP_undet;
  bool sawFrames = false;
  GParray* shapeRef = nullptr;
  auto scan = [&](GPnodeList* list, const GPtypeList& declared) {
    int k = 0;
    for (GPnodeList* e = list; e; e = e->next, ++k) {
      GPdataNode* d = static_cast<GPdataNode*>(e->item);
      if (!d || !d->array || declared.codes[k] != GP_u) continue;
      int t = d->array->type;
      // Outputs count too: float inputs with a double output are computed in double. Operands with
      // a fixed declared type are left out by the test above.
      c = GPpromoteTypes(c, t);
      if (t == GP_p) sawFrames = true;
      if (!shapeRef && t != GP_u && t != GP_undet) shapeRef = d->array;
    }
  };
  scan(op->inputs, desc->inputs);
  scan(op->outputs, desc->outputs);
  if (sawFrames && posIn(T, GP_p) < 0) return GP_E_FRAMES;

  int cstar = c;
  if (posIn(T, c) < 0) {
    // With no slot for the common type, it is first promoted with the whole list: s against {f, d}
    // gives d. If that changes nothing, the list's own common type is used, so d against {C, S} is
    // converted down to S. A result outside the list, such as i for S against {C, s}, has no
    // kernel.
    int e = fold(c, T);
    cstar = e != c ? e : fold(GP_undet, T);
  }
  const int index = posIn(T, cstar);
  if (index < 0) return GP_E_BADTYPE;

  // Outputs of a type no conversion can reach are refused before any work.
  for (GPnodeList* e = op->outputs; e; e = e->next) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (d && d->array) {
      int t = d->array->type;
      if (t == GP_b || t == GP_u) return GP_E_BADTYPE;
    }
  }

  Swaps sw;
  int st = 0;
  int k = 0;
  for (GPnodeList* e = op->inputs; e && !st; e = e->next, ++k) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (!d || !d->array) continue;
    int wanted = desc->inputs.codes[k] == GP_u ? cstar : desc->inputs.codes[k];
    // Consumed by this operator: from now on the graph releases it, also
    // when the conversion below fails.
    if (d->array->state == 2) d->array->state = 0;
    if (d->array->type != wanted) st = convertInput(d, wanted, sw, shapeRef);
  }
  k = 0;
  for (GPnodeList* e = op->outputs; e && !st; e = e->next, ++k) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (!d) continue;
    int wanted = desc->outputs.codes[k] == GP_u ? cstar : desc->outputs.codes[k];
    if (!d->array)
      st = bindNewOutput(d, shapeRef, wanted);
    else if (d->array->type == GP_undet)
      d->array->type = wanted;
    else if (d->array->type != wanted)
      st = substituteOutput(d, wanted, sw, shapeRef);
  }
  if (!st) st = runKernel(desc, op, index);
  st = restore(sw, st);
  if (st) retireEngineOutputs(op);
  return st;
}

int matchPerOperand(const GPopDescriptor* desc, GPopNode* op) {
  const int nIn = listLength(op->inputs), nOut = listLength(op->outputs);
  if (!desc->types || nIn + nOut > desc->typeListCount) return GP_E_BADARG;

  GParray* shapeRef = nullptr;
  // The first operand with a settled type, inputs before outputs, lends its shape to outputs that
  // have no array yet.
  for (GPnodeList* list : {op->inputs, op->outputs})
    for (GPnodeList* e = list; e && !shapeRef; e = e->next) {
      GPdataNode* d = static_cast<GPdataNode*>(e->item);
      if (d && d->array && d->array->type != GP_u && d->array->type != GP_undet)
        shapeRef = d->array;
    }

  Swaps sw;
  int st = 0;
  int64_t index = 0;
  int k = 0;
  for (GPnodeList* e = op->inputs; e && !st; e = e->next, ++k) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (!d || !d->array) continue;
    const GPtypeList& list = desc->types[k];
    GParray* a = d->array;
    if (a->type == GP_u) {
      st = GP_E_BADTYPE;
      break;
    }
    if (a->state == 2) a->state = 0;
    int pos = posIn(list, a->type);
    if (pos < 0) {
      if (a->type == GP_p) {
        // Frame vectors are not converted. This status sends GPdispatch into its frame loop,
        // unless the list itself accepts GP_p and the kernel takes the vector whole.
        st = GP_E_FRAMES;
        break;
      }
      int w = fold(GP_undet, list);
      pos = posIn(list, w);
      // A type without a conversion, or a list without a slot for its
      // common type, has no kernel.
      if (!isElementType(a->type) || pos < 0) {
        st = GP_E_BADTYPE;
        break;
      }
      st = convertInput(d, w, sw, shapeRef);
      if (st) break;
    }
    // The kernel table is laid out like a number with one digit per operand, the last varying
    // fastest. Positions 1, 2 and 0 in lists of 3, 3 and 2 types give 1, then 1*3+2 = 5, then
    // 5*2+0 = 10.
    index = index * list.count + pos;
  }
  k = 0;
  for (GPnodeList* e = op->outputs; e && !st; e = e->next, ++k) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (!d) continue;
    const GPtypeList& list = desc->types[nIn + k];
    if (!d->array) {
      st = bindNewOutput(d, shapeRef, GP_undet);
      if (st) break;
    }
    GParray* a = d->array;
    // Covers both the array just bound above and a caller's array whose type is still open. The
    // type is written into the array itself, so it stays after the call.
    if (a->type == GP_undet) a->type = fold(GP_undet, list);
    int pos = posIn(list, a->type);
    if (pos < 0) {
      if (a->type == GP_p) {
        st = GP_E_FRAMES;
        break;
      }
      int w = fold(GP_undet, list);
      pos = posIn(list, w);
      if (!isElementType(a->type) || pos < 0) {
        st = GP_E_BADTYPE;
        break;
      }
      st = substituteOutput(d, w, sw, shapeRef);
      if (st) break;
    }
    index = index * list.count + pos;
  }
  if (!st) {
    // Computed in 64 bits so that an oversized product is caught before the narrowing to int.
    if (index < 0 || index > INT32_MAX)
      st = GP_E_BADTYPE;
    else
      st = runKernel(desc, op, int(index));
  }
  st = restore(sw, st);
  if (st) retireEngineOutputs(op);
  return st;
}

struct Listed {
  GPdataNode* node;
  GParray* vec;
  bool engineMade;
};

}  // namespace

int GPpromoteTypes(int a, int b) {
  // Codes outside the table give GP_u instead of an out-of-range read.
  if (a < 0 || a > 14 || b < 0 || b > 14) return GP_u;
  return letterCode(kPromotion[a][b]);
}

int GPmatchKernel(const GPopDescriptor* desc, GPopNode* op) {
  if (!desc || !op) return GP_E_BADARG;
  return desc->mode == 0 ? matchPerOperand(desc, op) : matchCommon(desc, op);
}

int GPdispatch(const GPopDescriptor* desc, GPopNode* op) {
  int st = GPmatchKernel(desc, op);
  if (st != GP_E_FRAMES) return st;

  st = 0;
  Listed ins[kMaxOperands], outs[kMaxOperands];
  int nIns = 0, nOuts = 0;
  GParray* ref = nullptr;
  for (GPnodeList* e = op->inputs; e; e = e->next) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (!d || !d->array || d->array->type != GP_p) continue;
    if (nIns == kMaxOperands) return GP_E_BADARG;
    // Comparing with the previous vector is enough, since equal neighbours make the whole chain
    // equal. The loop below uses one index for all of them.
    if (nIns > 0 && !GPsameShape(d->array, ins[nIns - 1].vec)) return GP_E_SHAPE;
    if (d->array->state == 2) d->array->state = 0;
    ins[nIns++] = Listed{d, d->array, false};
    if (!ref) ref = d->array;
  }
  for (GPnodeList* e = op->outputs; e && !st; e = e->next) {
    GPdataNode* d = static_cast<GPdataNode*>(e->item);
    if (!d) continue;
    if (!d->array && ref) {
      // An absent output becomes a vector of frames shaped like the first input vector. Inputs
      // that are not vectors stay bound as they are and are reused for each frame.
      st = bindNewOutput(d, ref, GP_p);
      if (st) break;
    }
    if (!d->array || d->array->type != GP_p) continue;
    if (nOuts == kMaxOperands) {
      st = GP_E_BADARG;
      break;
    }
    if (!ref)
      ref = d->array;
    else if (!GPsameShape(d->array, ref)) {
      st = GP_E_SHAPE;
      break;
    }
    outs[nOuts++] = Listed{d, d->array, d->array->state == 2};
  }
  if (st) {
    retireEngineOutputs(op);
    return st;
  }
  if (!ref) return 0;

  // A vector without elements runs no kernel and succeeds.
  const int64_t n = ref->ElementCount();
  for (int64_t k = 0; k < n && !st; ++k) {
    for (int i = 0; i < nIns && !st; ++i) {
      GParray** slots = ins[i].vec->GetFrames();
      if (!slots) st = GP_E_NOMEM;
      else ins[i].node->array = slots[k];
    }
    for (int i = 0; i < nOuts && !st; ++i) {
      GParray** slots = outs[i].vec->GetFrames();
      if (!slots) st = GP_E_NOMEM;
      else outs[i].node->array = slots[k];
    }
    // A frame that is itself a vector is taken apart by the same route. A null output slot leaves
    // the node without an array, so the inner call makes one.
    if (!st) st = GPdispatch(desc, op);
    // An array bound to an output that is not the frame was made for this
    // frame: it joins an engine-made vector, or is dropped.
    for (int i = 0; i < nOuts; ++i) {
      GParray* cur = outs[i].node->array;
      GParray** slots = static_cast<GParray**>(outs[i].vec->data);
      if (!slots || cur == slots[k] || !cur) continue;
      if (st == 0 && outs[i].engineMade)
        slots[k] = cur;
      else
        GPdestroyArray(cur, true);
    }
  }
  // Runs after failures as well, because the nodes still point at single frames. The state is
  // therefore changed through the saved vector and not through the node.
  for (int i = 0; i < nIns; ++i) ins[i].node->array = ins[i].vec;
  for (int i = 0; i < nOuts; ++i) {
    if (st && outs[i].vec->state == 2) outs[i].vec->state = 0;
    outs[i].node->array = outs[i].vec;
  }
  return st;
}
