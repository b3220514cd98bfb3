/*
 * Shows a batch's file and byte counts in two 15-pixel rich-text labels. setInfo clamps negative
 * inputs to zero and chooses one of two layouts. When every file and byte is done, it shows a
 * single line "N File(s) | size unit" in a 15-pixel widget. Otherwise it shows "done/N File(s)"
 * over "done/total unit" and grows to 30 pixels. lines() strips the markup back out so the text
 * can be read.
 */
#include "ui/room/totalfileinfo.h"

#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/sizeconvertor.h"

namespace {
QString colour() { return Palette::css(Palette::darkText()); }

QString plain(const QString& html)
{
    // QTextDocument parses the label's HTML, so the returned text has the font tags removed.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}
}  // namespace

TotalFileInfo::TotalFileInfo(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QLabel** label : {&first_, &second_}) {
        *label = new QLabel(this);
        (*label)->setFont(ScaledFont(8));
        (*label)->setTextFormat(Qt::RichText);
        (*label)->setStyleSheet(Palette::sheet("color: @darkText;"));
        (*label)->setFixedHeight(15);
        layout->addWidget(*label);
    }
    setInfo(0, 0, 0, 0);
}

void TotalFileInfo::setInfo(int files, int filesDone, qint64 size, qint64 sizeDone)
{
    files = qMax(0, files);
    filesDone = qMax(0, filesDone);
    size = qMax<qint64>(0, size);
    sizeDone = qMax<qint64>(0, sizeDone);
    SizeConvertor* conv = SizeConvertor::instance();
    // One unit, picked from the total size, is used for both figures, so done and total always
    // read in the same unit.
    const QString unit = conv->getUnit(size);
    // Zero files and zero bytes also count as complete, which is why the constructor's setInfo(0,
    // 0, 0, 0) shows the single-line form.
    if (filesDone == files && sizeDone == size) {
        first_->setText(QString("<font color=\"%1\">%2</font>").arg(colour(), tr("%n File(s)", "", files)) +
                        QString(" <font color=\"%1\">|</font> ").arg(colour()) +
                        QString("<font color=\"%1\">%2 %3</font>").arg(colour(), conv->convert(size, unit), unit));
        second_->hide();
        setFixedHeight(15);
        return;
    }
    // filesDone is inserted on its own because the plural form comes from files; for example, 3 of
    // 10 reads "3" followed by "/10 File(s)".
    first_->setText(QString("<font color=\"%1\">%2</font>").arg(colour()).arg(filesDone) +
                    QString("<font color=\"%1\">/%2</font>").arg(colour(), tr("%n File(s)", "", files)));
    second_->setText(QString("<font color=\"%1\">%2/%3 %4</font>")
                         .arg(colour(), conv->convert(sizeDone, unit), conv->convert(size, unit), unit));
    second_->show();
    setFixedHeight(30);
}

QStringList TotalFileInfo::lines() const
{
    QStringList out{plain(first_->text())};
    // isHidden rather than isVisible, so the answer does not depend on whether the widget itself
    // is shown yet.
    if (!second_->isHidden())
        out << plain(second_->text());
    return out;
}
