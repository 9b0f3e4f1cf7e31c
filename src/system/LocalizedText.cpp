#include "LocalizedText.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>

namespace tunora {

namespace {

const UChar *utf16(QStringView text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

UCollator *openSearchCollator(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale.name().toLatin1().constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator = ucol_open("", &status);
    }
    if (collator)
        ucol_setStrength(collator, UCOL_SECONDARY);
    return collator;
}

// The code point at `i`, moving `i` past it; a lone surrogate stands for itself.
char32_t nextCodePoint(QStringView text, qsizetype &i)
{
    const char16_t high = text[i++].unicode();
    if (QChar::isHighSurrogate(high) && i < text.size() && QChar::isLowSurrogate(text[i].unicode()))
        return QChar::surrogateToUcs4(high, text[i++].unicode());
    return high;
}

bool isSpaceOrTab(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

template<typename Predicate>
QString trimmed(QStringView text, Predicate isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1).unicode()))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The locale whose collation orders the texts. Qt's collator under the C locale (C, POSIX and
// C.UTF-8, the default of many containers and sessions) compares raw UTF-16 and ignores the case
// setting in its sort keys; a reader expects the common Latin order there, as in en_US.
QLocale collationLocale(const QLocale &locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

LocalizedText::LocalizedText(const QLocale &locale)
    : m_locale(locale), m_collator(collationLocale(locale)),
      m_searchCollator(openSearchCollator(collationLocale(locale)), ucol_close)
{
    // Case-insensitive is ICU's secondary strength: accents still count.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

LocalizedText::~LocalizedText() = default;

int LocalizedText::compare(QStringView a, QStringView b) const
{
    return m_collator.compare(a, b);
}

bool LocalizedText::contains(QStringView haystack, QStringView needle) const
{
    return matcher(needle.toString()).matches(haystack);
}

LocalizedText::Matcher LocalizedText::matcher(QString needle) const
{
    return Matcher(*this, std::move(needle));
}

LocalizedText::Matcher::Matcher(const LocalizedText &text, QString needle)
    : m_text(&text), m_needle(std::move(needle)), m_search(nullptr, usearch_close)
{
}

bool LocalizedText::Matcher::matches(QStringView haystack)
{
    if (m_needle.isEmpty() || haystack.isEmpty() || !m_text->m_searchCollator)
        return false;
    m_haystack = haystack.toString();
    UErrorCode status = U_ZERO_ERROR;
    if (!m_search) {
        // ICU refuses an empty text, so the search is opened with the first real one.
        m_search.reset(usearch_openFromCollator(utf16(m_needle), int32_t(m_needle.size()), utf16(m_haystack),
                                                int32_t(m_haystack.size()), m_text->m_searchCollator.get(), nullptr,
                                                &status));
        if (U_FAILURE(status)) {
            m_search.reset();
            return false;
        }
    } else {
        usearch_setText(m_search.get(), utf16(m_haystack), int32_t(m_haystack.size()), &status);
        if (U_FAILURE(status))
            return false;
    }
    const int32_t found = usearch_first(m_search.get(), &status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

QString LocalizedText::folded(QStringView text) const
{
    // Case first: in Turkish the dot of "İ" makes it "i", which stripping the dot first would lose.
    const QString decomposed = m_locale.toLower(text.toString()).normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const qsizetype start = i;
        const char32_t c = nextCodePoint(decomposed, i);
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            bare.append(QStringView(decomposed).sliced(start, i - start));
    }
    return bare.normalized(QString::NormalizationForm_C);
}

QString LocalizedText::trimmedWhitespaceAndNewlines(QStringView text)
{
    // QChar::isSpace is exactly the separators (Zs, Zl, Zp), tab, the line breaks and U+0085.
    return trimmed(text, [](char16_t c) { return QChar::isSpace(c); });
}

QString LocalizedText::trimmedWhitespace(QStringView text)
{
    return trimmed(text, [](char16_t c) { return isSpaceOrTab(c); });
}

int LocalizedText::compareCodePoints(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextCodePoint(a, i);
        const char32_t y = nextCodePoint(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace tunora
