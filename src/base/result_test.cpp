// Proves the one Result and TRY: a value or an error of any kind, the plain Error read as its
// text, and TRY yielding the value (nothing for Result<void>) or leaving the enclosing function
// with the error unchanged, without evaluating its expression twice.

#include "base/result.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

struct Refusal {
  int code = 0;
};

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return make_error(std::string("not a digit: ") + c);
  return c - '0';
}

Result<void> check_even(int n) {
  if (n % 2 != 0) return make_error("odd");
  return {};
}

Result<int> even_digit(char c, int& calls) {
  ++calls;
  int digit = TRY(parse_digit(c));
  TRY(check_even(digit));
  return digit;
}

Result<std::unique_ptr<int>, Refusal> boxed(bool refuse) {
  if (refuse) return Refusal{7};
  return std::make_unique<int>(5);
}

Result<void, Refusal> unbox(bool refuse, int& seen) {
  std::unique_ptr<int> box = TRY(boxed(refuse));
  seen = *box;
  return {};
}

TEST(ResultTest, TryYieldsTheValueOrReturnsTheErrorUnchanged) {
  struct Case {
    char input;
    bool ok;
    const char* error;
  };
  const Case cases[] = {{'4', true, ""}, {'7', false, "odd"}, {'x', false, "not a digit: x"}};
  for (const Case& c : cases) {
    int calls = 0;
    Result<int> got = even_digit(c.input, calls);
    EXPECT_EQ(calls, 1) << c.input;
    ASSERT_EQ(got.ok(), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(got.value(), c.input - '0');
    } else {
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(ResultTest, ErrorsOfTheirOwnKindAndMoveOnlyValues) {
  int seen = 0;
  EXPECT_TRUE(unbox(false, seen).ok());
  EXPECT_EQ(seen, 5);
  Result<void, Refusal> refused = unbox(true, seen);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, 7);
  EXPECT_FALSE(static_cast<bool>(refused));
  EXPECT_EQ(std::move(refused).take_error().code, 7);
}

TEST(ResultTest, AStringValueAndAStringErrorStayApart) {
  Result<std::string> value = std::string("text");
  Result<std::string> error = make_error("text");
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "text");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "text");
  EXPECT_EQ(error.value_or("fallback"), "fallback");
}

}  // namespace
}  // namespace base
