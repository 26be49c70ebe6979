// unitTranslateForms: a window and everything on it put into the interface language once, at
// start -- captions, texts, hints, menus and actions through Translate -- and the charset rule of
// the windows' fonts.
#pragma once

#include <QString>

class QWidget;

// Font charsets as the catalogue's rule names them.
constexpr int kDefaultCharset = 1;
constexpr int kCyrillicCharset = 204;

// The charset rule: a font of the default or the Cyrillic charset gets the default charset, or
// the Cyrillic one when the catalogue holds Cyrillic books; any other charset stays. Fonts here
// carry no charset -- the font system finds the glyphs of every script by itself -- so the rule
// is computed for the record and changes no font.
int AdjustFontCharset(int Charset, bool HasCyrillicBooks);

// The translation of a text of a window (S when there is none). Catalogue values are bytes in the
// code page of their language: Windows-1251 for Russian and Ukrainian, else the ANSI code page.
QString TranslateText(const QString& S);
// The same for a text written in the program.
QString TranslateText(const char* S);

// Translates Form's title, then every widget, action and menu it holds, texts and hints.
void TranslateForm(QWidget* Form);
// TranslateForm for every window of the application that has no parent, after
// InstallQtTranslations.
void TranslateAllForms();
// Qt's own texts -- the file dialog, the edit boxes' menus, the standard buttons -- in the
// interface language, from the translations Qt ships (Debian: qt6-translations-l10n); English
// again for English. False when Qt has none for the language.
bool InstallQtTranslations();
