#include "company/replace_question.h"

#include <cwchar>

#include "company/new_company_file.h"

namespace zb {
namespace {

constexpr wchar_t kAlreadyExists[] = L" already exists.\nDo you want to replace it?";
constexpr std::size_t kAlreadyExistsLength = sizeof(kAlreadyExists) / sizeof(wchar_t) - 1;

}  // namespace

bool UserAgreesToReplace(HWND owner, const wchar_t* title, const wchar_t* path) noexcept {
  // Built in place: a path never outgrows its own buffer, and the question
  // must not depend on memory being left.
  wchar_t question[kCompanyFilePathCapacity + kAlreadyExistsLength] = {};
  const std::size_t pathLength = wcsnlen(path, kCompanyFilePathCapacity - 1);
  wmemcpy(question, path, pathLength);
  wmemcpy(question + pathLength, kAlreadyExists, kAlreadyExistsLength + 1);
  return MessageBoxW(owner, question, title, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

}  // namespace zb
