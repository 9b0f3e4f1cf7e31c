#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>

struct UCollator;
struct UStringSearch;

namespace tunora {

// Text comparisons as the user reads them: in a locale, ignoring case, with accents counting
// (ICU's secondary strength), so "apple" and "Apple" are equal and "cafe" and "café" are not.
// One instance keeps its collators open; it is not thread-safe.
class LocalizedText {
public:
    explicit LocalizedText(const QLocale &locale = QLocale());
    ~LocalizedText();
    LocalizedText(const LocalizedText &) = delete;
    LocalizedText &operator=(const LocalizedText &) = delete;

    const QLocale &locale() const { return m_locale; }

    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(QStringView a, QStringView b) const;
    bool equal(QStringView a, QStringView b) const { return compare(a, b) == 0; }
    // A key that compares as compare() does, for sorting many texts.
    QCollatorSortKey sortKey(const QString &text) const { return m_collator.sortKey(text); }
    // Whether `needle` occurs in `haystack` under the same rules; an empty needle occurs nowhere.
    bool contains(QStringView haystack, QStringView needle) const;

    // Looks for one needle in many texts without preparing it again for each.
    class Matcher {
    public:
        bool matches(QStringView haystack);

    private:
        friend class LocalizedText;
        Matcher(const LocalizedText &text, QString needle);

        const LocalizedText *m_text;
        QString m_needle;
        std::unique_ptr<UStringSearch, void (*)(UStringSearch *)> m_search;
        QString m_haystack; // ICU keeps a pointer to the text it searches
    };
    Matcher matcher(QString needle) const;

    // Case- and diacritic-insensitive form of `text` in this locale: "Café" and "CAFE" fold alike.
    QString folded(QStringView text) const;

    // Without whitespace or line breaks at either end.
    static QString trimmedWhitespaceAndNewlines(QStringView text);
    // Without spaces and tabs at either end; line breaks stay.
    static QString trimmedWhitespace(QStringView text);
    // Plain text order by Unicode code point, case-sensitive, independent of any locale (unlike
    // QString's operator<, which orders UTF-16 units and so puts U+E000 after an emoji).
    static int compareCodePoints(QStringView a, QStringView b);
    static bool codePointLess(QStringView a, QStringView b) { return compareCodePoints(a, b) < 0; }

private:
    QLocale m_locale;
    QCollator m_collator;
    std::unique_ptr<UCollator, void (*)(UCollator *)> m_searchCollator;
};

} // namespace tunora
