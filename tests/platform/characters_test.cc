// Tests of a name's characters: code-page names cut as UTF-16, UTF-8 names by
// characters and other bytes one by one.
#include "platform/characters.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varnel {
namespace {

#ifdef _WIN32
// A name in the code page, as the file list gives it.
std::string CodePage(const wchar_t* text) {
  char bytes[64];
  BOOL lost = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, &lost);
  return size > 0 && !lost ? std::string(bytes) : std::string();
}

TEST(CharactersTest, CodePageNamesAreCutAsUtf16) {
  const std::string name = CodePage(L"\u00C4BCDE1501.dat");
  if (name.empty()) GTEST_SKIP() << "the code page has no \u00C4";
  EXPECT_EQ(platform::CharacterCount(name), 13u);
  EXPECT_EQ(platform::Characters(name, 5, 4), "1501");
  EXPECT_EQ(platform::Characters(name, 0, 1), CodePage(L"\u00C4"));
}
#else
TEST(CharactersTest, Utf8NamesAreCutByCharactersAndOtherBytesOneByOne) {
  const std::string name =
      "\xC3\x84"
      "BCDE1501.dat";
  EXPECT_EQ(platform::CharacterCount(name), 13u);
  EXPECT_EQ(platform::Characters(name, 5, 4), "1501");
  EXPECT_EQ(platform::Characters(name, 0, 1), "\xC3\x84");
  // An overlong form and a lone continuation byte are no characters.
  EXPECT_EQ(platform::CharacterCount("\xC0\x80\x80"), 3u);
  EXPECT_EQ(platform::Characters("ab", 5, 4), "");
}
#endif

}  // namespace
}  // namespace varnel
