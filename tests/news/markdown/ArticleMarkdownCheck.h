#pragma once

#include <QString>

namespace tunora::test {

// Parses `content`, converts every block's inline markdown, and checks the bounds the page relies
// on: the blocks' text together is never longer than the body, and a block's rich text at most
// eight times its source. Returns what broke, or an empty text.
QString checkArticleMarkdown(const QString &content);

} // namespace tunora::test
