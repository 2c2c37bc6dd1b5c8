// zt's own messages in the user's language through gettext (domain "zt"; English is the
// source language, po/ holds the catalogues). The library's descriptions keep their own
// language. Only zt's domain is bound: a program's other text is left as it was.
#pragma once

#include <string>

namespace zt::tool {

// Takes the message locale from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and
// finds the catalogues in share/locale beside the folder of zt's executable (the build
// tree and an installation alike), else in the installation's locale folder. Once, at start.
void StartTranslation();

// Marks a text for the catalogues where it is written, for a Tr where it is used.
#define N_(english) english

// The text in the user's language, or the English itself.
const char* Tr(const char* english);

// Tr of a printf format, filled in.
std::string TrFormat(const char* englishFormat, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zt::tool
