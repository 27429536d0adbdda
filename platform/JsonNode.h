#pragma once

// The document's node and arena, shared by the files that read, build and parse it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace kw {

// The document is a tree of fixed-size nodes in one arena, built from the parser's events:
// the content of a scene is some 200 KB of JSON read before the first frame, and a general
// DOM (a heap block per value, maps per object) spent most of that time allocating and
// freeing. Objects keep their members in document order; a repeated key keeps its first
// place and its last value.
struct JsonNode {
  enum class Type : uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  uint32_t size = 0;  // bytes of a string; elements of an array; members of an object
  union {
    int64_t integer;
    uint64_t unsignedInteger;
    double number;
    const char* text;       // string bytes, not terminated
    const JsonNode* items;  // array elements; object members as key, value pairs
  };
  JsonNode() : integer(0) {}
  std::string_view str() const { return {text, size}; }
};

struct JsonDocument::Impl {
  JsonNode root;
  // Blocks of nodes and string bytes; nodes and views point into them, so they never move.
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  std::byte* free = nullptr;
  size_t left = 0;

  void* allocate(size_t bytes, size_t hint) {
    bytes = (bytes + alignof(JsonNode) - 1) & ~(alignof(JsonNode) - 1);
    if (bytes > left) {
      const size_t size = std::max(bytes, std::max<size_t>(hint, 4096));
      blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      free = blocks.back().get();
      left = size;
    }
    void* p = free;
    free += bytes;
    left -= bytes;
    return p;
  }
};

// Length of the well-formed UTF-8 sequence at s[i] (no overlongs, surrogates or values past
// U+10FFFF), or 0.
size_t utf8Length(std::string_view s, size_t i);

}  // namespace kw
