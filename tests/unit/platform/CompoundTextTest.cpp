// Window titles that older clients (xterm) store as COMPOUND_TEXT read as the text they hold.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/x11/CompoundText.h"

namespace {

// One stored property as raw bytes, escape sequences included, and the text the decoder must give
// for it.
struct Case {
  const char* name;
  QByteArray bytes;
  QString text;
};

TEST(CompoundText, Decodes) {
  // The two bytes after \x1b%/1 give the length of an extended segment, seven bits each, counting
  // the encoding's name, the \x02 that ends it and the data: \x80\x8d is 0 * 128 + 13, for 6 + 1 +
  // 6 bytes. Literals such as \x85 and d are split because a \x escape takes in every hex digit
  // that follows it.
  const Case cases[] = {
      {"plain ASCII", "xterm", "xterm"},
      {"Latin-1 right half at the start", "caf\xe9 cr\xe8me", QString::fromUtf8("café crème")},
      {"xterm's UTF-8 segment", "xterm \x1b%G\xe2\x9c\x93\x1b%@ build", QString::fromUtf8("xterm ✓ build")},
      {"UTF-8 segment that runs to the end", "\x1b%G\xc3\xa9t\xc3\xa9", QString::fromUtf8("été")},
      {"Cyrillic right half", "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2!", QString::fromUtf8("Привет!")},
      {"Greek, then Latin-1 again", "\x1b-F\xc5\xeb\xeb\xdc\xe4\xe1 \x1b-A\xe9", QString::fromUtf8("Ελλάδα é")},
      {"JIS X0208 in GL, then ASCII", "\x1b$(B\x46\x7c\x4b\x5c\x1b(B.txt", QString::fromUtf8("日本.txt")},
      {"JIS X0208 in GR", "\x1b$)B\xc6\xfc\xcb\xdc", QString::fromUtf8("日本")},
      {"extended segment with its encoding's name",
       QByteArray("\x1b%/1\x80\x8d" "koi8-r\x02\xf0\xd2\xc9\xd7\xc5\xd4", 19) + "!", QString::fromUtf8("Привет!")},
      {"direction sequences show nothing", "a\x9b" "1]b\x9b]c", "abc"},
      {"tab and line feed are spaces, other controls go", QByteArray("a\tb\nc\x01\x85" "d"), "a b cd"},
      {"a UTF-8 segment ended by another escape", "xterm \x1b%G\xe2\x9c\x93\x1b$@ build",
       QString::fromUtf8("xterm \u2713 build")},
      {"controls inside a UTF-8 segment", "\x1b%Ga\x07\x7f\xc2\x9b" "b\r\x1b%@", "ab "},
      {"controls inside an extended segment",
       QByteArray("\x1b%/1\x80\x8a" "koi8-r\x02\x1b\x07" "a", 16), "a"},
      {"an unknown set reads as replacement characters", "\x1b(Zab x", QString::fromUtf8("\uFFFD\uFFFD \uFFFD")},
      {"half a two-byte character", "\x1b$(B\x46\x7c\x4b", QString::fromUtf8("日\uFFFD")},
      {"cut-off escape", "abc\x1b$", "abc"},
      {"cut-off extended segment", "ab\x1b%/1\x80", "ab"},
  };
  // A mismatch does not stop the loop, so one run reports each failing sequence under its name.
  for (const Case& c : cases) EXPECT_EQ(vm::decodeCompoundText(c.bytes), c.text) << c.name;
}

}  // namespace
