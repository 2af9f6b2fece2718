#include "platform/x11/CompoundText.h"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace vm {
namespace {

constexpr char kEscape = 0x1b;
constexpr unsigned char kControlSequence = 0x9b;  // CSI: a direction change, shown as nothing
const QChar kReplacement(0xfffd);

// A character set designated into GL (bytes 0x21-0x7e) or GR (0xa0-0xff).
struct CharacterSet {
  const char* iconvName = nullptr;  // nullptr: the byte is the character (ASCII, Latin-1)
  int width = 1;                    // bytes per character
  bool setHighBit = false;          // GL bytes of a two-byte set, read as their EUC form
  char prefix = 0;                  // written before each character (EUC-JP's single shift 2)
  bool known = true;

  bool operator==(const CharacterSet& o) const {
    return iconvName == o.iconvName && width == o.width && setHighBit == o.setHighBit &&
           prefix == o.prefix && known == o.known;
  }
};

const CharacterSet kAscii{};
const CharacterSet kLatin1Right{};
const CharacterSet kUnknown{nullptr, 1, false, 0, false};

// Text of `bytes` in `charset` (an iconv name); what cannot be read becomes U+FFFD.
QString viaIconv(const char* charset, const QByteArray& bytes) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == iconv_t(-1)) return QString(bytes.isEmpty() ? 0 : 1, kReplacement);
  QByteArray in = bytes;
  char* inPtr = in.data();
  size_t inLeft = size_t(in.size());
  std::vector<char> out(size_t(in.size()) * 4 + 16);
  QByteArray utf8;
  while (inLeft > 0) {
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    utf8.append(out.data(), int(outPtr - out.data()));
    if (done != size_t(-1)) break;
    if (errno == E2BIG) continue;
    utf8.append("\xef\xbf\xbd");  // an unreadable or cut-off character
    if (errno == EINVAL) break;
    ++inPtr;
    --inLeft;
  }
  iconv_close(cd);
  return QString::fromUtf8(utf8);
}

// What an escape sequence's intermediate bytes and final byte designate, for GL or GR.
struct Designation {
  bool toGR = false;
  CharacterSet set;
};

std::optional<Designation> designation(const QByteArray& intermediates, char final) {
  if (intermediates == "(") {  // 94 characters into GL
    if (final == 'B' || final == 'J') return Designation{false, kAscii};  // ASCII, JIS Roman
    return Designation{false, kUnknown};
  }
  if (intermediates == ")") {  // 94 characters into GR
    if (final == 'I') return Designation{true, {"EUC-JP", 1, false, char(0x8e)}};  // JIS X0201 kana
    return Designation{true, kUnknown};
  }
  if (intermediates == "-") {  // 96 characters into GR: the right halves of ISO 8859
    struct Part {
      char final;
      const char* name;
    };
    static const Part parts[] = {
        {'A', nullptr},       {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},
        {'F', "ISO-8859-7"},  {'G', "ISO-8859-6"},  {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},
        {'M', "ISO-8859-9"},  {'T', "TIS-620"},     {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"},
        {'_', "ISO-8859-14"}, {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    };
    for (const Part& part : parts) {
      if (part.final == final) return Designation{true, part.name ? CharacterSet{part.name} : kLatin1Right};
    }
    return Designation{true, kUnknown};
  }
  if (intermediates == "$(" || intermediates == "$)") {  // two-byte sets, read in their EUC form
    const bool gr = intermediates == "$)";
    const char* name = final == 'A' ? "EUC-CN" : final == 'B' ? "EUC-JP" : final == 'C' ? "EUC-KR" : nullptr;
    if (!name) return Designation{gr, kUnknown};
    return Designation{gr, {name, 2, !gr}};
  }
  return std::nullopt;
}

class Decoder {
 public:
  explicit Decoder(const QByteArray& bytes) : bytes_(bytes) {}

  QString run() {
    while (i_ < bytes_.size()) {
      const unsigned char c = static_cast<unsigned char>(bytes_[i_]);
      if (c == kEscape) {
        escape();
      } else if (c == kControlSequence) {
        flush();
        // Parameters, then one final byte.
        ++i_;
        while (i_ < bytes_.size() && !(bytes_[i_] >= 0x40 && bytes_[i_] <= 0x7e)) ++i_;
        ++i_;
      } else if (c == '\t' || c == '\n') {
        flush();
        text_ += QLatin1Char(' ');  // a title is one line
        ++i_;
      } else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
        ++i_;  // other controls carry no text
      } else {
        const bool gr = c >= 0xa0;
        const CharacterSet& set = gr ? gr_ : gl_;
        // GL's space is always a space, whatever set GL holds.
        if (c == 0x20) {
          flush();
          text_ += QLatin1Char(' ');
        } else {
          take(gr, set, char(c));
        }
        ++i_;
      }
    }
    flush();
    return withoutControls(text_);
  }

 private:
  // Segments decoded whole (UTF-8, other encodings) may hold control characters of their own:
  // none reaches the title, where an ESC could start a terminal's escape sequence.
  static QString withoutControls(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (QChar ch : text) {
      if (ch.category() != QChar::Other_Control) {
        clean += ch;
      } else if (ch == u'\t' || ch == u'\n' || ch == u'\r') {
        clean += QLatin1Char(' ');
      }
    }
    return clean;
  }

  void take(bool gr, const CharacterSet& set, char byte) {
    if (!pending_.isEmpty() && !(pendingGR_ == gr && pendingSet_ == set)) flush();
    pendingGR_ = gr;
    pendingSet_ = set;
    pending_ += set.setHighBit ? char(byte | 0x80) : byte;
  }

  void flush() {
    if (pending_.isEmpty()) return;
    const CharacterSet& set = pendingSet_;
    if (!set.known) {
      text_ += QString(pending_.size() / set.width, kReplacement);
    } else if (!set.iconvName) {
      text_ += QString::fromLatin1(pending_);  // ASCII in GL, Latin-1's right half in GR
    } else {
      QByteArray encoded;
      const int whole = pending_.size() - pending_.size() % set.width;
      for (int k = 0; k < whole; k += set.width) {
        if (set.prefix) encoded += set.prefix;
        encoded += pending_.mid(k, set.width);
      }
      text_ += viaIconv(set.iconvName, encoded);
      if (whole < pending_.size()) text_ += kReplacement;  // half a two-byte character
    }
    pending_.clear();
  }

  void escape() {
    flush();
    int k = i_ + 1;
    QByteArray intermediates;
    while (k < bytes_.size() && bytes_[k] >= 0x20 && bytes_[k] <= 0x2f) intermediates += bytes_[k++];
    if (k >= bytes_.size()) {  // cut off
      i_ = k;
      return;
    }
    const char final = bytes_[k];
    i_ = k + 1;
    if (intermediates == "%" && final == 'G') {
      utf8Segment();
      return;
    }
    if (intermediates == "%/" && final >= '0' && final <= '4') {
      extendedSegment();
      return;
    }
    if (auto d = designation(intermediates, final)) (d->toGR ? gr_ : gl_) = d->set;
  }

  // xterm's UTF-8 text: up to ESC % @, or to the end. Any other escape sequence ends the
  // segment too and is read as one (UTF-8 never holds the byte ESC but as itself).
  void utf8Segment() {
    const int end = bytes_.indexOf(kEscape, i_);
    const int stop = end < 0 ? bytes_.size() : end;
    text_ += QString::fromUtf8(bytes_.mid(i_, stop - i_));
    i_ = stop;
    if (bytes_.mid(stop, 3) == "\x1b%@") i_ = stop + 3;
  }

  // ESC % / F M L, then M L bytes: an encoding's name, STX, the text in that encoding.
  void extendedSegment() {
    if (i_ + 2 > bytes_.size()) {
      i_ = bytes_.size();
      return;
    }
    const int m = static_cast<unsigned char>(bytes_[i_]), l = static_cast<unsigned char>(bytes_[i_ + 1]);
    i_ += 2;
    const int length = (m >= 0x80 && l >= 0x80) ? (m - 0x80) * 128 + (l - 0x80) : 0;
    const QByteArray segment = bytes_.mid(i_, length);
    i_ += segment.size();
    const int stx = segment.indexOf('\x02');
    if (stx < 0) return;
    QByteArray name = segment.left(stx);
    if (name.endsWith("-0")) name.chop(2);  // "big5-0": the X registry's form of the name
    const QByteArray data = segment.mid(stx + 1);
    if (!data.isEmpty()) text_ += viaIconv(name.constData(), data);
  }

  const QByteArray& bytes_;
  int i_ = 0;
  CharacterSet gl_ = kAscii;
  CharacterSet gr_ = kLatin1Right;
  QByteArray pending_;
  bool pendingGR_ = false;
  CharacterSet pendingSet_;
  QString text_;
};

}  // namespace

QString decodeCompoundText(const QByteArray& bytes) { return Decoder(bytes).run(); }

}  // namespace vm
