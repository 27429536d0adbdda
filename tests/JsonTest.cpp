// Records to and from JSON: member order, nulls, type errors as values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Json.h"

namespace {

struct AdRecord {
  std::optional<std::string> network;
  double revenue = 0.0;
  int count = 0;
  bool paid = false;
  template <class V>
  void fields(V& v) {
    v("network", network);
    v("revenue", revenue);
    v("count", count);
    v("paid", paid);
  }
};

struct Session {
  std::optional<std::string> id;
  std::vector<AdRecord> ads;
  std::map<std::string, int> counters;
  kw::OrderedDict<std::string> labels;
  template <class V>
  void fields(V& v) {
    v("zeta_first", id);  // declaration order wins over alphabetical order
    v("ads", ads);
    v("counters", counters);
    v("labels", labels);
  }
};

TEST(Json, RecordsWriteMembersInDeclarationOrderWithNulls) {
  Session s;
  s.ads.push_back({std::nullopt, 0.25, 3, true});
  s.counters["b"] = 2;
  s.labels = {{"z", "last"}, {"a", "quote\"and\\slash\n"}};
  EXPECT_EQ(kw::toJson(s), R"({"zeta_first":null,"ads":[{"network":null,"revenue":0.25,"count":3,"paid":true}],)"
                           R"("counters":{"b":2},"labels":{"z":"last","a":"quote\"and\\slash\n"}})");
}

TEST(Json, RoundTripAndMembersByName) {
  Session s;
  s.id = "abc";
  s.ads = {{"Mintegral", 1.5, 1, false}};
  s.labels = {{"k", "v"}};
  Session back;
  ASSERT_TRUE(kw::fromJson(kw::toJson(s), back));
  EXPECT_EQ(back.id, "abc");
  ASSERT_EQ(back.ads.size(), 1u);
  EXPECT_EQ(back.ads[0].network, "Mintegral");
  EXPECT_DOUBLE_EQ(back.ads[0].revenue, 1.5);

  AdRecord partial;
  partial.count = 7;
  ASSERT_TRUE(kw::fromJson(R"({"revenue": 2, "extra": [1,2]})", partial));
  EXPECT_EQ(partial.count, 7);  // absent members keep their value
  EXPECT_DOUBLE_EQ(partial.revenue, 2.0);
}

TEST(Json, BadInputIsAReportedValueAndLeavesTheTargetAlone) {
  struct Case {
    const char* text;
    const char* errorFragment;
  };
  for (Case c : {Case{"{not json", "parse"}, Case{R"({"count": "three"})", "count: expected a number"},
                 Case{R"({"count": 1.5})", "count: expected an integer"}, Case{"[1,2]", "expected an object"},
                 Case{R"({"paid": "yes"})", "paid: expected a boolean"}}) {
    AdRecord r;
    r.count = 42;
    std::string err;
    EXPECT_FALSE(kw::fromJson(c.text, r, &err)) << c.text;
    EXPECT_NE(err.find(c.errorFragment), std::string::npos) << c.text << " -> " << err;
    EXPECT_EQ(r.count, 42) << c.text;
  }
}

TEST(Json, DocumentsAllowCommentsAndKeepMemberOrder) {
  auto doc = kw::JsonDocument::parse("// header\n{ \"b\": 1, /* inline */ \"a\": [true, null] }");
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc.root().keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(doc.root().get("a")[1].isNull());
  EXPECT_FALSE(doc.root().get("missing").exists());
  EXPECT_EQ(doc.root().dump(), R"({"b":1,"a":[true,null]})");
}

TEST(Json, NestingBeyondTheLimitIsRefusedBeforeParsing) {
  const int limit = kw::JsonDocument::kMaxDepth;
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(kw::JsonDocument::parse(nested(limit)).ok());
  // Deep enough to overflow the stack of a recursive copy or destructor.
  auto deep = kw::JsonDocument::parse(nested(200000));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().find("nested deeper than"), std::string::npos) << deep.error();
  // Brackets inside strings and comments are not nesting.
  std::string quoted = "[\"" + std::string(1000, '[') + "\\\"\", /* " + std::string(1000, '{') + " */ 1]";
  EXPECT_TRUE(kw::JsonDocument::parse(quoted).ok()) << kw::JsonDocument::parse(quoted).error();
}

// The depth is bounded while parsing, and the bracket scan that defines "too deep" runs only
// where it can disagree with the parser. Texts where they disagree read as the scan says; the
// nesting error comes before any other.
TEST(Json, NestingIsJudgedByTheScanWhereItDiffersFromTheParser) {
  const int limit = kw::JsonDocument::kMaxDepth;
  auto open = [](int n) { return std::string(static_cast<size_t>(n), '['); };
  auto close = [](int n) { return std::string(static_cast<size_t>(n), ']'); };
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // nullptr: parses
  };
  const Case cases[] = {
      {"too deep", open(limit + 1) + close(limit + 1), "nested deeper than 256 levels at byte 256"},
      {"too deep and malformed after", open(limit + 1) + "x", "nested deeper than 256 levels at byte 256"},
      {"malformed first, too deep after", "x" + open(limit + 1), "nested deeper than 256 levels at byte 257"},
      // A carriage return ends a // comment for the parser; the scan skips to the newline.
      {"deep text the scan takes for a comment", "//c\r" + open(limit + 10) + close(limit + 10), nullptr},
      {"a comment the scan reads on past a bracket", "[[//c\r],\n" + open(limit - 1) + close(limit - 1) + "]",
       "nested deeper than 256 levels at byte 263"},
      // The parser stops at a NUL byte; the scan does not.
      {"deep text past a NUL", std::string("{}\0", 3) + open(limit + 1), "nested deeper than 256 levels at byte 259"},
      {"text past a NUL", std::string("{}\0", 3) + "[[x", nullptr},
  };
  for (const Case& c : cases) {
    auto doc = kw::JsonDocument::parse(c.text);
    if (!c.error) {
      EXPECT_TRUE(doc.ok()) << c.what << ": " << doc.error();
    } else {
      EXPECT_FALSE(doc.ok()) << c.what;
      EXPECT_EQ(doc.error(), c.error) << c.what;
    }
  }
}

TEST(Json, WrittenTextIsAlwaysValidUtf8) {
  struct Case {
    std::string in;
    std::string written;  // the JSON string written, quotes included
  };
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\xA7\xB6", "\"caf\xC3\xA9 \xF0\x9F\xA7\xB6\""},  // kept as it is
      {"a\xFF"
       "b",
       "\"a" + bad + "b\""},
      {"\xC3", "\"" + bad + "\""},                                // cut short
      {"\xC0\xAF", "\"" + bad + bad + "\""},                      // overlong
      {"\xED\xA0\x80", "\"" + bad + bad + bad + "\""},            // surrogate
      {"\xF4\x90\x80\x80", "\"" + bad + bad + bad + bad + "\""},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    const std::string out = kw::toJson(c.in);
    EXPECT_EQ(out, c.written);
    EXPECT_TRUE(kw::JsonDocument::parse(out).ok()) << out;
  }
}

// One member of each kind: int32, uint8, float, vec3.
struct RangeRecord {
  int i = 7;
  uint8_t b = 7;
  float f = 7;
  glm::vec3 v{7};
  template <class V>
  void fields(V& v_) {
    v_("i", i);
    v_("b", b);
    v_("f", f);
    v_("v", v);
  }
};

TEST(Json, NumbersOutsideTheFieldsRangeAreErrorsNotWrapped) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"i": 2147483647, "b": 255, "f": -3.4e38, "v": [1, 2, 3]})", true},
      {R"({"i": 4294967296})", false},
      {R"({"i": -2147483649})", false},
      {R"({"i": 18446744073709551615})", false},
      {R"({"i": 1e300})", false},
      {R"({"b": 256})", false},
      {R"({"b": -1})", false},
      {R"({"f": 1e308})", false},
      {R"({"v": [0, 1e308, 0]})", false},
      {R"({"v": {"x": 1e39}})", false},
      {R"({"v": {"x": "1"}})", false},
  };
  for (const Case& c : cases) {
    RangeRecord r;
    std::string err;
    EXPECT_EQ(kw::fromJson(c.text, r, &err), c.ok) << c.text << " " << err;
    if (!c.ok) {
      EXPECT_EQ(r.i, 7) << c.text;
      EXPECT_FALSE(err.empty());
    }
  }
  RangeRecord partial;
  ASSERT_TRUE(kw::fromJson(R"({"v": {"y": 2}})", partial));
  EXPECT_EQ(partial.v, glm::vec3(7, 2, 7));
  // asInt of a huge float saturates instead of being undefined.
  auto doc = kw::JsonDocument::parse("[1e300, -1e300]");
  EXPECT_EQ(doc.root()[0].asInt(), INT64_MAX);
  EXPECT_EQ(doc.root()[1].asInt(), INT64_MIN);
}

}  // namespace

namespace {

// What a document reads as, written back compactly; "error" for text that must be refused.
TEST(Json, DocumentsReadStrictJsonAndWriteItBackTheSame) {
  struct Case {
    std::string text;
    std::string dumped;
  };
  const Case cases[] = {
      {R"({"a": 1, "b": -2, "a": 3})", R"({"a":3,"b":-2})"},  // a repeated key: first place, last value
      {"[0.5, 1.0, 3e0, 1e15, 1e16, 0.0001, 0.00001, -0.0, 1e-400]", "[0.5,1.0,3.0,1e+15,1e+16,0.0001,1e-05,-0.0,0.0]"},
      {"[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
       "[18446744073709551615,1.8446744073709552e+19,-9223372036854775808,-9.223372036854776e+18]"},
      {R"(["\u00e9\ud83e\uddf6", "\"\\\/\b\f\n\r\t\u0001"])",
       "[\"\xC3\xA9\xF0\x9F\xA7\xB6\",\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\"]"},
      {"\xEF\xBB\xBF[1] // the end\n", "[1]"},     // a byte order mark
      {std::string("[1]\0 trailing", 13), "[1]"},  // a NUL ends the text
      {"", "error"},
      {"[1,]", "error"},
      {R"({"a" 1})", "error"},
      {"01", "error"},
      {"1.", "error"},
      {"-", "error"},
      {"1e400", "error"},
      {"[1] 2", "error"},
      {"/* open", "error"},
      {"\"a\tb\"", "error"},
      {"\"\xC0\xAF\"", "error"},  // overlong UTF-8
      {R"("\ud83e")", "error"},   // half a surrogate pair
      {R"("\x")", "error"},
  };
  for (const Case& c : cases) {
    const auto doc = kw::JsonDocument::parse(c.text);
    EXPECT_EQ(doc.ok() ? doc.root().dump() : "error", c.dumped) << c.text << " " << doc.error();
    if (!doc.ok()) {
      EXPECT_NE(doc.error().find(c.text == "1e400" ? "number overflow" : "parse error"), std::string::npos);
    }
  }
  // Numbers keep their kind: a big unsigned value is no negative one, an integral float is an integer.
  const auto doc = kw::JsonDocument::parse("[18446744073709551615, 3.0, 2.5, -1]");
  int64_t v = 0;
  EXPECT_FALSE(doc.root()[0].intValue(v));
  EXPECT_EQ(doc.root()[0].asInt(), INT64_MAX);
  EXPECT_TRUE(doc.root()[1].isInteger());
  EXPECT_FALSE(doc.root()[2].isInteger());
  EXPECT_EQ(doc.root()[3].asInt(), -1);
  EXPECT_STREQ(doc.root()[2].typeName(), "number");
  EXPECT_EQ(std::string(kw::JsonDocument::parse("\"a\\u0000b\"").root().asString()), std::string("a\0b", 3));
}

// `parse` reads most text with a quick reader of its own and leaves the rest to the library;
// whatever the path, the answer is the library's: accepted or not, the same tree, the same
// message. Texts on both sides of each of the quick reader's limits, then the shipped content.
TEST(Json, TheQuickReaderAndTheLibraryReadEveryTextAlike) {
  auto same = [](const std::string& text, const std::string& what) {
    const auto quick = kw::JsonDocument::parse(text);
    const auto library = kw::JsonDocument::parseWithLibrary(text);
    EXPECT_EQ(quick.ok(), library.ok()) << what << ": " << library.error();
    EXPECT_EQ(quick.error(), library.error()) << what;
    EXPECT_EQ(quick.root().dump(), library.root().dump()) << what;
    if (quick.ok() && library.ok() && quick.root().isArray())
      for (size_t i = 0; i < quick.root().size(); ++i) {
        int64_t a = 0, b = 0;
        EXPECT_EQ(quick.root()[i].intValue(a), library.root()[i].intValue(b)) << what << " [" << i << "]";
        EXPECT_EQ(a, b) << what << " [" << i << "]";
        EXPECT_EQ(quick.root()[i].asInt(7), library.root()[i].asInt(7)) << what << " [" << i << "]";
      }
  };
  const char* texts[] = {
      "{}",
      "[]",
      " [ ] ",
      "{\"a\":{}}",
      "[[],[[]],{}]",
      "true",
      "false",
      "null",
      "\"\"",
      "0",
      "-0",
      "7",
      // integers around the 18 digits the quick reader converts itself, and past both types
      "[999999999999999999, -999999999999999999, 1000000000000000000, -1000000000000000000]",
      "[9223372036854775807, 9223372036854775808, -9223372036854775808, 18446744073709551616]",
      // doubles: exact, nearest, smallest, largest, underflow and overflow
      "[0.1, -0.0, 1E2, 1e+2, 1e-2, 2.5e-3, 0.30000000000000004, 123456789012345678901234567890.5]",
      "[5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-400, -1e-400, 1.8e308, -1e999]",
      "[1.e1, .5, 01, -01, +1, 1e, 1e+, 0x10, -, 1.5.5, 1e5e5, --1, NaN, Infinity]",
      "[1.5",
      "[1 2]",
      "[1,,2]",
      "[,1]",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\":1,}",
      "{1:2}",
      "{\"a\";1}",
      "[tru]",
      "[truex]",
      "[nul]",
      "nulls",
      "[true false]",
      "\"open",
      "[\"a\" \"b\"]",
      // strings: plain, escaped, \\u (the library's), control bytes, UTF-8 good and bad
      R"(["plain", "q\"b\\s\/f\bn\fr\nt\rx\t", "tail\\"])",
      R"(["\u0041\u00e9", "\ud83e\uddf6", "\u12", "\q"])",
      "[\"\x7f\"]",
      "[\"a\x01b\"]",
      "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\xA7\xB6\"]",
      "[\"\xC3\"]",
      "[\"\xE2\x82\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xF8\x88\x80\x80\x80\"]",
      "[\"\x80\"]",
      "[\"\xFF\"]",
      // comments and space wherever a token may stand, and where they may not
      "/**/[/**/1/**/,/**/2/**/]/**/",
      "// a\n{\"a\" // b\n : // c\n 1 // d\n}// e",
      "[1]//",
      "[1]/*/",
      "[1]/**/",
      "[1]/",
      "/[1]",
      "[1]/x",
      "/* a */",
      "//",
      " ",
      "",
      "\t[\n1\t]\n",
      // keys: repeated, empty, escaped
      R"({"a":1,"b":2,"a":{"c":[3]},"":0,"a\"":5,"a":6})",
      // a byte order mark, whole and broken
      "\xEF\xBB\xBF{}",
      "\xEF\xBB{}",
      "\xEF\xBB\xBF",
      "{}\xEF\xBB\xBF",
  };
  for (const char* t : texts) same(t, t);
  const int limit = kw::JsonDocument::kMaxDepth;
  for (int depth : {limit - 1, limit, limit + 1}) {
    same(std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'),
         "depth " + std::to_string(depth));
    std::string objects;
    for (int i = 0; i < depth; ++i) objects += "{\"k\":";
    objects += "1" + std::string(static_cast<size_t>(depth), '}');
    same(objects, "object depth " + std::to_string(depth));
  }
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(KW_CONTENT_DIR)) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    same(text.str(), e.path().string());
    // Cut short, the same file must fail alike.
    same(text.str().substr(0, text.str().size() / 2), e.path().string() + ", first half");
    ++files;
  }
  EXPECT_GT(files, 50u);
}

}  // namespace
