#pragma once

#include <QPlainTextEdit>

// A read-only comment, as high as its text needs up to a limit.
class CommentBar : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommentBar(const QString& comment, QWidget* parent = nullptr);

    // The height for a text: its height at 199 pixels wide plus 16, at most 100.
    static int heightFor(const QString& text, const QFont& font);
};
