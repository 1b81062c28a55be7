// Strict JSON reading: duplicate keys, nesting depth, exact unsigned integers, lone surrogates, and the
// reader's descriptions that argument errors quote.
#include "shell/json.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// A repeated key is refused in an object at any depth, but the same key in sibling or separate
// objects is not a repeat. The refusal names it as a field, and with refuse_duplicate_keys off the
// same text is taken.
TEST(ParseJson, RefusesDuplicateKeysAtAnyDepth) {
  EXPECT_FALSE(parse_json(R"({"a":1,"a":2})").ok());
  EXPECT_FALSE(parse_json(R"({"x":{"b":1,"b":1}})").ok());
  EXPECT_EQ(parse_json(R"({"a":1,"a":2})").error(), "duplicate field `a`");
  EXPECT_TRUE(parse_json(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})").ok());
  EXPECT_TRUE(parse_json(R"({"a":1,"a":2})", {.refuse_duplicate_keys = false}).ok());
}

TEST(ParseJson, RefusesNestingDeeperThanTheLimit) {
  // Builds `depth` openers, a 1, then `depth` closers, so depth 2 with "[" gives "[[1]]". The
  // "{\"a\":[" opener adds two levels per step, so 200000 steps nest 400000 deep.
  auto nested = [](std::size_t depth, const char* open, const char* close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  struct Case {
    std::size_t depth;
    const char* open;
    const char* close;
    bool accepted;
  };
  // At 512 levels a text is taken and at 513 refused, for arrays and objects alike. The 200000
  // cases check that a text far past the limit gets the same error as one just past it.
  const Case cases[] = {
      {512, "[", "]", true},
      {513, "[", "]", false},
      {512, "{\"a\":", "}", true},
      {513, "{\"a\":", "}", false},
      {200000, "[", "]", false},
      {200000, "{\"a\":[", "]}", false},
  };
  for (const auto& c : cases) {
    // Each case runs with duplicate refusal both on and off, so the depth limit is checked under
    // either setting.
    for (bool refuse_duplicates : {true, false}) {
      auto parsed = parse_json(nested(c.depth, c.open, c.close), {.refuse_duplicate_keys = refuse_duplicates});
      EXPECT_EQ(parsed.ok(), c.accepted) << c.depth << c.open;
      if (parsed.ok()) {
        // A value that was taken can be copied and written without running out of stack.
        EXPECT_FALSE(to_json_text(Json(parsed.value())).empty());
      } else {
        EXPECT_EQ(parsed.error(), "nesting deeper than 512 levels");
      }
    }
  }
  // Each array counts as one level: "[[[]]]" is three and fits a limit of 3. The error names the
  // limit that was asked for, not kJsonDepthLimit.
  EXPECT_TRUE(parse_json("[[[]]]", {.max_depth = 3}).ok());
  EXPECT_EQ(parse_json("[[[[]]]]", {.max_depth = 3}).error(), "nesting deeper than 3 levels");
}

// An object of `count` members "k0".."k<count-1>" whose values are their numbers.
std::string object_of(std::size_t count, const std::string& extra = "") {
  // For count 2 this gives {"k0":0,"k1":1}. `extra` goes right before the closing brace, so after
  // any members it must begin with a comma.
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + extra + "}";
}

std::string repeated(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// array_of_ones(3) is "[1,1,1]". A count of 0 or 1 still gives "[1]".
std::string array_of_ones(std::size_t count) {
  std::string text = "[1";
  for (std::size_t i = 1; i < count; ++i) text += ",1";
  return text + "]";
}

TEST(ParseJson, RefusesTextsPastTheMemberAndContainerCaps) {
  struct Case {
    std::string text;
    JsonReadOptions options;
    const char* error;  // empty: taken
  };
  // In the container cases the outer array counts 1, each "[[]]," or "[{}]," piece 2, and the last
  // "[]" 1, so 1 + 2 × 499999 + 1 = 1000000, exactly the limit. Ending on "[[]]" instead makes
  // 1000001. Likewise "[[],{},[{}]]" holds 1 + 1 + 1 + 2 = 5 containers. In the plain-value cases
  // 1, "a", null and true are four values, the key "k" is not counted, and adding false makes
  // five.
  const Case cases[] = {
      {object_of(kJsonMemberLimit), {}, ""},
      {object_of(kJsonMemberLimit + 1), {}, "an object has more than 10000 members"},
      {"[1,{\"a\":" + object_of(kJsonMemberLimit + 1) + "}]", {}, "an object has more than 10000 members"},
      {object_of(150'000), {.refuse_duplicate_keys = false}, "an object has more than 10000 members"},
      // Items of an array are not members: the text's length bounds them.
      {array_of_ones(50'000), {}, ""},
      // Arrays and objects are counted together over the whole text.
      {"[" + repeated("[[]],", kJsonContainerLimit / 2 - 1) + "[]]", {}, ""},
      {"[" + repeated("[{}],", kJsonContainerLimit / 2 - 1) + "[[]]]", {}, "more than 1000000 arrays and objects"},
      {"[[],{},[{}]]", {.max_containers = 5}, ""},
      {"[[],{},[{}],[]]", {.max_containers = 5}, "more than 5 arrays and objects"},
      {object_of(3), {.max_members = 3}, ""},
      {object_of(4), {.max_members = 3}, "an object has more than 3 members"},
      // Plain values are counted over the whole text, keys not among them.
      {R"([1,"a",{"k":null},[true]])", {.max_values = 4}, ""},
      {R"([1,"a",{"k":null},[true,false]])", {.max_values = 4}, "more than 4 plain values"},
  };
  // Only the first 40 bytes of a failing text are printed, since some texts run to megabytes.
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text, c.options);
    if (*c.error == '\0') {
      EXPECT_TRUE(parsed.ok()) << c.text.substr(0, 40) << ": " << parsed.error();
    } else {
      ASSERT_FALSE(parsed.ok()) << c.text.substr(0, 40);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

// max_members is raised past the default so the 200000-member object is taken. The test checks
// that order is kept and that the last key is still found.
TEST(ParseJson, LargeObjectsKeepTheirOrderAndFindEveryKey) {
  auto parsed = parse_json(object_of(200'000), {.max_members = 200'000});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Json& object = parsed.value();
  ASSERT_EQ(object.size(), 200'000u);
  std::size_t index = 0;
  for (const auto& [key, value] : object.items()) {
    ASSERT_EQ(key, "k" + std::to_string(index));
    ASSERT_EQ(value, index);
    ++index;
  }
  EXPECT_EQ(object.at("k199999"), 199'999);
}

TEST(ParseJson, RepeatedKeysInLargeObjects) {
  // The repeat that comes first in the text is named, wherever the keys sort.
  auto refused = parse_json(object_of(100, R"(,"k70":1,"k5":2,"k70":3)"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "duplicate field `k70`");
  EXPECT_EQ(parse_json(R"({"b":1,"a":2,"b":3,"a":4})").error(), "duplicate field `b`");

  // Taken: the last value counts, in the place where the key was first named.
  auto taken = parse_json(object_of(40, R"(,"k3":"x","n":null,"k3":"y","k39":[])"), {.refuse_duplicate_keys = false});
  ASSERT_TRUE(taken.ok()) << taken.error();
  // The object has 40 keys k0..k39 plus "n", so 41 members; the second "k3" replaces the first
  // value in place. The extra "k39" likewise replaces 39 with [].
  EXPECT_EQ(taken.value().size(), 41u);
  EXPECT_EQ(taken.value().at("k3"), "y");
  EXPECT_EQ(taken.value().at("k39"), Json::array());
  EXPECT_EQ(to_json_text(taken.value()).substr(0, 30), R"({"k0":0,"k1":1,"k2":2,"k3":"y")");
  // "b" keeps its first place but takes its last value, 3.
  EXPECT_EQ(to_json_text(parse_json(R"({"b":1,"a":2,"b":3})", {.refuse_duplicate_keys = false}).value()),
            R"({"b":3,"a":2})");
}

// Fields are written in the order they were read, not sorted as "a", "m", "z".
TEST(ParseJson, KeepsFieldOrderWhenWriting) {
  auto parsed = parse_json(R"({"z":1,"a":2,"m":3})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(to_json_text(parsed.value()), R"({"z":1,"a":2,"m":3})");
}

TEST(ParseJson, LoneSurrogatesAreReplacedOnlyWhenAsked) {
  EXPECT_FALSE(parse_json(R"(["\uD83D"])").ok());
  auto taken = parse_json(R"(["a\uD83Db", "\uDC00", "\uD83D\uDE00", "\\uD83D"])",
                          {.replace_lone_surrogates = true});
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(taken.value()[0], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(taken.value()[1], "\xEF\xBF\xBD");
  EXPECT_EQ(taken.value()[2], "\xF0\x9F\x98\x80");
  EXPECT_EQ(taken.value()[3], "\\uD83D");
}

// Only numbers the reader refuses for their size alone become null, each counted by its place
// among the tokens; a number's spelling inside a string, a small number or a malformed one stays.
TEST(NullOverflowingNumbers, NullsOnlyNumbersTooLargeForADouble) {
  struct Case {
    const char* name;
    std::string text;
    std::string nulled;
    std::vector<std::size_t> tokens;
  };
  // A nulled number is padded with blanks to its own length, so "1e999" becomes "null ". Tokens
  // count keys too: in the second case the keys and strings take 0–2, true is 3, 1e308 is 4 and
  // 9e308 is 5. The BOM bytes are skipped as non-tokens. Without an exponent only numbers longer
  // than 308 characters are read, so 309 nines overflow and 308 do not. "1.7976931348623157e308"
  // (22 + 308) and "0.00001e312" (11 + 312) are read and fit. The 400 ones with e-80 give 404 − 80
  // = 324, so they are read and overflow. "1.e999" fails for its spelling, not its size, so it
  // stays.
  const Case cases[] = {
      {"in an array", "[1e999,2,-1E+400]", "[null ,2,null   ]", {0, 2}},
      {"after keys and strings", R"({"a\"1e999":"1e999","b":[true,1e308,9e308]})",
       R"({"a\"1e999":"1e999","b":[true,1e308,null ]})", {5}},
      {"after a byte-order mark", "\xEF\xBB\xBF[1e309]", "\xEF\xBB\xBF[null ]", {0}},
      {"digits past a double's range", "[" + std::string(309, '9') + "," + std::string(308, '9') + "]",
       "[null" + std::string(305, ' ') + "," + std::string(308, '9') + "]", {0}},
      {"a number too small, and the largest", "[1e-999,1.7976931348623157e308,0.00001e312]",
       "[1e-999,1.7976931348623157e308,0.00001e312]", {}},
      {"a long mantissa and a small exponent", "[" + std::string(400, '1') + "e-80]", "[null" + std::string(400, ' ') + "]", {0}},
      {"malformed", "[1.e999,1e]", "[1.e999,1e]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto nulled = null_overflowing_numbers(c.text);
    EXPECT_EQ(nulled.text, c.nulled);
    EXPECT_EQ(nulled.tokens, c.tokens);
  }
}

TEST(ReadU64, TakesOnlyExactNonNegativeIntegers) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  };
  // 18446744073709551615 is the largest u64 and is taken. -1 reads as a signed integer and so is
  // an invalid value, while 1e3 reads as a float and is written back as 1000.0.
  const Case cases[] = {
      {"0", true, ""},
      {"18446744073709551615", true, ""},
      {"-1", false, "invalid value: integer `-1`, expected u64"},
      {"1.5", false, "invalid type: floating point `1.5`, expected u64"},
      {"1e3", false, "invalid type: floating point `1000.0`, expected u64"},
      {"\"5\"", false, "invalid type: string \"5\", expected u64"},
      {"null", false, "invalid type: null, expected u64"},
  };
  for (const auto& c : cases) {
    auto value = parse_json(c.text);
    ASSERT_TRUE(value.ok()) << c.text;
    auto read = read_u64(value.value());
    EXPECT_EQ(read.ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(read.error(), c.error) << c.text;
    }
  }
}

// A bad list item is described on its own, not as the list. An object is called a map, and null
// reads as an empty optional.
TEST(Readers, DescribeWrongTypes) {
  EXPECT_EQ(read_bool(Json("yes")).error(), "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(read_string(Json(nullptr)).error(), "invalid type: null, expected a string");
  EXPECT_EQ(read_string_list(Json::array({"a", 1})).error(), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_string_list(Json::object()).error(), "invalid type: map, expected a sequence");
  EXPECT_FALSE(read_optional_string(Json(nullptr)).value().has_value());
  EXPECT_EQ(read_optional_u64(Json(7)).value(), 7u);
}

}  // namespace
}  // namespace shell
