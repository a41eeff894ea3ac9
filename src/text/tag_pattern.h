#pragma once

// A minimal pattern matcher over wide text: a pattern is a sequence of
// elements, each matching a fixed piece of text, searched for from a cursor
// onward. It is just enough to count start tags in the product's responses,
// without parsing them and without allocating.

#include <cstdint>
#include <string>

namespace zb {

// The element classes keep their lower-case pmre_ names on purpose: that is
// the family's established name, not a slip from the naming style to mend.

// The base of every pattern element. |cursor| points into a NUL-terminated
// text; a successful match moves it past what was matched, a failed one
// leaves it alone. |capture|, when not null, collects matched literals.
class pmre_op {
 public:
  virtual bool match(const wchar_t*& cursor, std::wstring* capture) = 0;

 protected:
  pmre_op() = default;
  ~pmre_op() = default;
};

// Matches one character. The text's terminating NUL never matches a non-NUL
// character, so a match never steps past the end.
class pmre_char final : public pmre_op {
 public:
  explicit pmre_char(wchar_t expected) : ch(expected) {}
  bool match(const wchar_t*& cursor, std::wstring* capture) override;

  wchar_t ch;
};

// Matches |literal| exactly, compared over at most |length| characters.
// |literal| is borrowed and must outlive the element.
class pmre_string final : public pmre_op {
 public:
  pmre_string(const wchar_t* text, int32_t textLength) : literal(text), length(textLength) {}
  bool match(const wchar_t*& cursor, std::wstring* capture) override;

  const wchar_t* literal;
  int32_t length;
};

// Matches its elements one after another, at the first position from the
// cursor onward where they all match. |ops| is a borrowed array ended by a
// null pointer. Literals captured by a failed attempt stay in |capture|.
class pmre_expr final : public pmre_op {
 public:
  explicit pmre_expr(pmre_op* const* elements) : ops(elements) {}
  bool match(const wchar_t*& cursor, std::wstring* capture) override;

  pmre_op* const* ops;
};

// Counts the non-overlapping occurrences of "<" + tag + ">" in |text|, from
// left to right. Attributes, white space, other letter cases, closing and
// self-closing tags do not count. A null |tag| or |text| counts 0.
int CountTags(const wchar_t* tag, const wchar_t* text);

}  // namespace zb
