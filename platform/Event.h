#pragma once
// A list of listeners. Listeners may add or remove listeners (themselves included) while
// the event is being invoked: removals take effect at once, additions from the next invoke.
// A listener may belong to an object: once that object is destroyed the listener is skipped
// and dropped, so a listener never has to check that its object still lives, nor be
// removed by hand when the object goes.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Object.h"

namespace kw {

using ListenerId = uint64_t;

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId add(Listener fn) {
    ListenerId id = ++nextId_;
    listeners_.push_back({id, std::move(fn), ObjectId{}});
    return id;
  }
  /// A listener that lives as long as `owner`: skipped and dropped once it is destroyed.
  ListenerId add(const Object& owner, Listener fn) {
    ListenerId id = ++nextId_;
    listeners_.push_back({id, std::move(fn), owner.id()});
    return id;
  }
  void remove(ListenerId id) {
    for (auto& l : listeners_)
      if (l.id == id) l.fn = nullptr;
    dirty_ = true;
    if (depth_ == 0) compact();
  }
  void clear() {
    for (auto& l : listeners_) l.fn = nullptr;
    dirty_ = true;
    if (depth_ == 0) compact();
  }
  void invoke(Args... args) {
    ++depth_;
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
      Entry& e = listeners_[i];
      if (!e.fn) continue;
      if (e.owner && !Object::alive(e.owner)) {
        e.fn = nullptr;  // its owner is gone: an earlier listener may have destroyed it
        dirty_ = true;
        continue;
      }
      // Copy: the listener may remove itself (and destroy its closure) while running.
      Listener fn = e.fn;
      fn(args...);
    }
    if (--depth_ == 0 && dirty_) compact();
  }
  size_t size() const {
    size_t n = 0;
    for (auto& l : listeners_) n += l.fn && (!l.owner || Object::alive(l.owner)) ? 1 : 0;
    return n;
  }
  bool empty() const { return size() == 0; }

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
    ObjectId owner;  ///< none: the listener stays until removed
  };
  void compact() {
    std::erase_if(listeners_, [](const Entry& e) { return !e.fn; });
    dirty_ = false;
  }
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace kw
