#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QTimer>

namespace tunora {

// The fonts the shell and the home page draw their text with. Each distinct family, size and weight
// costs the GUI thread a font engine as the first text in it is laid out (a fontconfig match and a
// face load, about half a millisecond each here, some thirty of them); made ahead while the
// shell's types load, the page finds them made.
QList<QFont> firstPageFonts();

// Makes those fonts' engines in the thread's event loop, one a turn, so that nothing else waits for
// more than one of them.
class FontWarmer final : public QObject {
public:
    explicit FontWarmer(QObject *parent = nullptr);

    void start();
    bool isDone() const { return m_next >= m_fonts.size(); }

private:
    void warmNext();

    QList<QFont> m_fonts;
    qsizetype m_next = 0;
    QTimer m_turns;
};

} // namespace tunora
