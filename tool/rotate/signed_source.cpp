/*
 * Looks for signatures from the catalog down: /Perms first, then the /Fields tree of the
 * /AcroForm, which is left out once a certification forbids changes. Both routes report to
 * noteSignature, and the state they share only rises, from unsigned to signed to certified. The
 * resolve helpers take a value written in place or as a reference and treat one that can't be read
 * as absent, so a damaged entry adds nothing to the answer. lastStatus is 0 again when
 * inspectSignatures returns.
 */
#include "tool/rotate/signed_source.h"

#include "platform/block.h"
#include "tool/pdfread/scan.h"
#include "tool/pdfread/stream_object.h"
#include "tool/workset/object_access.h"

namespace {

// Field trees deeper than this are no form a reader would show.
constexpr int MOST_FIELD_DEPTH = 64;

// Both pointers look into the bytes of the object that was read and own nothing; the range between
// them is what dictionaryValue searches for a key.
struct Dictionary {
  const uint8_t* from = nullptr;  // just after "<<"
  const uint8_t* to = nullptr;    // its ">>"
};

struct Inspection {
  const WorkingSet* set;
  Array<uint8_t> visited;  // by object number: a field tree that loops is walked once
  SignatureState state = SOURCE_UNSIGNED;
};

// In "<</V 5 0 R>>" from ends up on "/V" and to on the closing ">>". A hex string such as "<41>"
// fails at the second byte.
bool dictionaryAt(const uint8_t* value, const uint8_t* end, Dictionary* out) {
  if (!value || end - value < 2 || value[0] != '<' || value[1] != '<') return false;
  const uint8_t* close = findDictEnd(value + 2, end);
  if (!close) return false;
  out->from = value + 2;
  out->to = close;
  return true;
}

// The dictionary a value is or names; *number gets the object's number (-1 for a direct one).
bool resolveDictionary(const Inspection& in, const uint8_t* value, const uint8_t* end, Dictionary* out,
                       int64_t* number = nullptr) {
  if (number) *number = -1;
  if (!value) return false;
  int64_t object, generation;
  // One reference is followed and no more: an object whose body is again a reference fails in
  // dictionaryAt.
  if (readReferenceValue(value, end, &object, &generation)) {
    ObjectBody body;
    bool found = findObjectBody(*in.set, object, &body) && dictionaryAt(body.begin, body.end, out);
    // An entry that can't be found counts as absent, so a code the lookup left behind must not
    // reach the caller.
    lastStatus = 0;
    if (found && number) *number = object;
    return found;
  }
  return dictionaryAt(value, end, out);
}

// The array a value is or names: [*from, *to) its elements.
bool resolveArray(const Inspection& in, const uint8_t* value, const uint8_t* end, const uint8_t** from,
                  const uint8_t** to) {
  if (!value) return false;
  int64_t object, generation;
  if (readReferenceValue(value, end, &object, &generation)) {
    ObjectBody body;
    bool found = findObjectBody(*in.set, object, &body);
    lastStatus = 0;
    if (!found) return false;
    // The elements now lie in the named object's body, so callers go on with *from and *to, not
    // with the end they passed in.
    value = body.begin;
    end = body.end;
  }
  if (value >= end || *value != '[') return false;
  // skipValue stops behind the closing bracket, so one byte back ends the elements: "[7 0 R]"
  // yields "7 0 R".
  const uint8_t* after = skipValue(value, end);
  if (!after) return false;
  *from = value + 1;
  *to = after - 1;
  return true;
}

// Each element of an array in turn; references are passed whole.
template <typename Visit>
void eachElement(const uint8_t* from, const uint8_t* to, Visit visit) {
  const uint8_t* p = nextSignificant(from, to);
  while (p < to) {
    int64_t number, generation;
    const uint8_t* after = skipValue(p, to);
    if (!after) return;
    // In "7 0 R 9 0 R" the first skip passes only the 7; two more pass the 0 and the R, so visit
    // runs at the 7 and at the 9.
    if (readReferenceValue(p, to, &number, &generation)) {
      after = skipValue(nextSignificant(after, to), to);
      after = after ? skipValue(nextSignificant(after, to), to) : nullptr;
      if (!after) return;
    }
    // The end handed over is the array's, not the element's: visit reads one value from p and
    // ignores the rest.
    visit(p, to);
    p = nextSignificant(after, to);
  }
}

// A signature dictionary whose /Reference holds a /DocMDP transform with /P 1.
bool forbidsChanges(const Inspection& in, const Dictionary& signature) {
  const uint8_t* from;
  const uint8_t* to;
  if (!resolveArray(in, dictionaryValue(signature.from, signature.to, "/Reference"), signature.to, &from, &to))
    return false;
  bool forbids = false;
  eachElement(from, to, [&](const uint8_t* element, const uint8_t* end) {
    Dictionary reference, params;
    if (!resolveDictionary(in, element, end, &reference)) return;
    if (!valueIsName(dictionaryValue(reference.from, reference.to, "/TransformMethod"), reference.to, "/DocMDP"))
      return;
    // no /P means 2: form filling and signing allowed
    if (!resolveDictionary(in, dictionaryValue(reference.from, reference.to, "/TransformParams"), reference.to,
                           &params))
      return;
    int64_t permission;
    if (readIntegerValue(dictionaryValue(params.from, params.to, "/P"), params.to, &permission) && permission == 1)
      forbids = true;
  });
  return forbids;
}

void noteSignature(Inspection* in, const Dictionary& signature) {
  if (in->state == SOURCE_UNSIGNED) in->state = SOURCE_SIGNED;
  if (forbidsChanges(*in, signature)) in->state = SOURCE_CERTIFIED_NO_CHANGES;
}

void walkField(Inspection* in, const uint8_t* value, const uint8_t* end, int depth) {
  if (depth > MOST_FIELD_DEPTH || in->state == SOURCE_CERTIFIED_NO_CHANGES) return;
  Dictionary field;
  int64_t number;
  if (!resolveDictionary(*in, value, end, &field, &number)) return;
  // The mark is set before the kids are walked, so a kid that names its own ancestor returns here.
  // A field written in place has number -1 and no mark; only the depth limit applies to it.
  if (number >= 0) {
    if (static_cast<size_t>(number) >= in->visited.count() || in->visited[static_cast<size_t>(number)]) return;
    in->visited[static_cast<size_t>(number)] = 1;
  }
  Dictionary signature;
  // /V may also hold a text or a name; a dictionary with /ByteRange is what makes it a signature.
  if (resolveDictionary(*in, dictionaryValue(field.from, field.to, "/V"), field.to, &signature) &&
      dictionaryValue(signature.from, signature.to, "/ByteRange"))
    noteSignature(in, signature);
  const uint8_t* from;
  const uint8_t* to;
  if (resolveArray(*in, dictionaryValue(field.from, field.to, "/Kids"), field.to, &from, &to))
    eachElement(from, to, [&](const uint8_t* kid, const uint8_t* kidEnd) { walkField(in, kid, kidEnd, depth + 1); });
}

}  // namespace

// Needs the table and trailer read and highestObject set, since that number sizes the visited
// marks.
SignatureState inspectSignatures(const WorkingSet& set) {
  Inspection in;
  in.set = &set;
  ObjectBody body;
  Dictionary catalog;
  if (!findObjectBody(set, set.trailer.rootNumber, &body) || !dictionaryAt(body.begin, body.end, &catalog)) {
    lastStatus = 0;
    return SOURCE_UNSIGNED;
  }
  Dictionary perms, signature;
  if (resolveDictionary(in, dictionaryValue(catalog.from, catalog.to, "/Perms"), catalog.to, &perms)) {
    // /Perms alone counts as signed, even if its /DocMDP can't be read; a readable one can only
    // raise the state further.
    in.state = SOURCE_SIGNED;
    if (resolveDictionary(in, dictionaryValue(perms.from, perms.to, "/DocMDP"), perms.to, &signature))
      noteSignature(&in, signature);
  }
  Dictionary form;
  const uint8_t* from;
  const uint8_t* to;
  if (in.state != SOURCE_CERTIFIED_NO_CHANGES &&
      resolveDictionary(in, dictionaryValue(catalog.from, catalog.to, "/AcroForm"), catalog.to, &form) &&
      resolveArray(in, dictionaryValue(form.from, form.to, "/Fields"), form.to, &from, &to) &&
      in.visited.allocate(static_cast<size_t>(set.highestObject) + 1, 0))
    eachElement(from, to, [&](const uint8_t* field, const uint8_t* end) { walkField(&in, field, end, 0); });
  lastStatus = 0;
  return in.state;
}
