/*
 * Gives each object a slot in a shared table on construction and frees it on destruction; lookups
 * compare generations, so an id outlives its object harmlessly.
 */
#include "platform/Object.h"

namespace kw {
namespace {

struct Slot {
  Object* object = nullptr;
  uint32_t generation = 1;
};

// Process-wide: ids stay unique across several engines living in one test binary.
struct Table {
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is the null id
  std::vector<uint32_t> freeList;
  size_t live = 0;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

Object::Object() {
  Table& t = table();
  uint32_t index;
  if (!t.freeList.empty()) {
    // The most recently freed slot is reused first, with the generation its last destruction left.
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  t.slots[index].object = this;
  id_ = {index, t.slots[index].generation};
  ++t.live;
}

Object::~Object() {
  Table& t = table();
  Slot& s = t.slots[id_.index];
  s.object = nullptr;
  // Outdates ids already handed out: after slot 5 at generation 1 is freed, {5, 1} no longer
  // matches 2, even once reused.
  ++s.generation;
  t.freeList.push_back(id_.index);
  --t.live;
}

bool Object::alive(ObjectId id) { return find(id) != nullptr; }

Object* Object::find(ObjectId id) {
  const Table& t = table();
  if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}

size_t Object::liveCount() { return table().live; }

}  // namespace kw
