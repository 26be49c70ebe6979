// cliCommands: the commands of velmora-cli, one signature for all. Context.Args are the words after
// the command name; each answers kExitOk, kExitFailure (the message on standard error) or
// kExitUsage.
#pragma once

#include "cli/cliSupport.h"

// info BOOK: the book's header sections.
int RunInfo(TCliContext& Context);
// page BOOK N: the body lines of page N.
int RunPage(TCliContext& Context);
// paragraph BOOK N [--strip]: the text of paragraph N, markup removed with --strip.
int RunParagraph(TCliContext& Context);
// list: the books of the library, one line each.
int RunList(TCliContext& Context);
// config get KEY | config set KEY VALUE: one setting.
int RunConfig(TCliContext& Context);
// detect FILE: the code page of a text, by both rules.
int RunDetect(TCliContext& Context);
// set BOOK SECTION KEY VALUE: one header value (an empty value removes the key), the header saved.
int RunSet(TCliContext& Context);
// rebuild BOOK: the body read as the text editor reads it and saved through its rebuild.
int RunRebuild(TCliContext& Context);
// contents BOOK: the contents, one entry a line: entry, paragraph, caption.
int RunContents(TCliContext& Context);
// bookmarks BOOK: the bookmarks, one a line: paragraph, text.
int RunBookmarks(TCliContext& Context);
// bookmark BOOK (add|remove) N: a bookmark of paragraph N added or removed.
int RunBookmark(TCliContext& Context);
// search BOOK TEXT: the paragraphs holding TEXT, in any case.
int RunSearch(TCliContext& Context);
// translate WORD...: for each word, the headword found, its transcription and the article lines,
// one block per word with an empty line between blocks; an empty headword line when nothing was
// found.
int RunTranslate(TCliContext& Context);
// expand TEMPLATE [--data FILE] [--prefix P] [--delimiter C]: the template's lines expanded
// against the flat option file FILE (none: an empty list), printed in UTF-8, or with Raw as the
// bytes the expanded file would hold. MAKEFILE( counts as cancelled. Needs no settings.
int RunExpand(TCliContext& Context);
// The two below expect the settings loaded; the caller saves them afterwards.
// render BOOK (--page N | --paragraph N) --out DIR: writes vpage.html, vpage.css, contents.html
// and the page script into DIR for that page of the book, so that DIR/vpage.html opens in a
// browser as the reader shows it.
int RunRender(TCliContext& Context);
// import FILE... [--type N] [--member NAME] [--member-type N] [--preformatted] [--no-cover]:
// files into the library as the import of the core takes them, the questions of the import
// answered from the command line instead of dialogs. Prints the path of every new book file on
// standard output. http, https and ftp addresses are downloaded first.
int RunImport(TCliContext& Context);
// fetch URL... [--import]: each address downloaded into the current folder under the name the
// import would give it (printed on standard output), a progress line on a terminal; with --import
// the downloads go into the library as "import" takes them (the settings then loaded by the
// caller). Failures name the status and exit 1.
int RunFetch(TCliContext& Context);
// voices: every voice, one a line: name TAB language; the library's, then those of the voice folder.
int RunVoices(TCliContext& Context);
// speak BOOK [--from N] [--to M] --wav FILE [--voice NAME]: the paragraphs N to M (the saved
// paragraph to the last by default), their text as the reader speaks it, one after the other into
// a WAV file; the voice by name (the "Voice Name" setting by default) with its speed and pitch of
// the voice sets.
int RunSpeak(TCliContext& Context);
