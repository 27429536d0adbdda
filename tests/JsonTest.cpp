// Records to and from JSON: member order, nulls, type errors as values.
#include <gtest/gtest.h>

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
