#include "window/Controls.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

namespace tarvolin::window {

QString CaptionLines(const QString& stored) {
    QString lines = stored;
    lines.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    lines.remove(QLatin1Char('\r'));
    return lines;
}

// ---- TShape

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetKind(Kind kind) {
    kind_ = kind;
    update();
}

void TShape::SetBrushColor(const QColor& color) {
    brush_ = color;
    update();
}

void TShape::SetPen(const QColor& color, int width) {
    pen_ = color;
    penWidth_ = width;
    update();
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = std::max(1, penWidth_);
    QPen pen(pen_);
    pen.setWidth(w);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(brush_);
    // The outline lies inside the control, as thick as the pen.
    const QRect box = rect().adjusted(w / 2, w / 2, -(w + 1) / 2, -(w + 1) / 2);
    if (kind_ == Kind::Circle) {
        painter.drawEllipse(box);
    } else {
        painter.drawRect(box);
    }
}

// ---- TLabel

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_)
        adjustSize();
}

void TLabel::SetCaption(const QString& text) {
    setText(text);
    if (autoSize_)
        adjustSize();
}

// ---- TBitBtn

void TLabel::SetFittedCaption(const QString& text, const QString& tip) {
    const QRect room = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    auto fits = [&](const QString& t) {
        return metrics.boundingRect(room, int(alignment()) | Qt::TextWordWrap, t).height() <=
               room.height();
    };
    QString shown = text;
    while (!fits(shown)) {
        const qsizetype cut = shown.lastIndexOf(QLatin1Char(' '), shown.size() - 2);
        if (cut <= 0)
            break;
        shown = shown.left(cut) + QStringLiteral("…");
    }
    SetCaption(shown);
    setAccessibleDescription(text);
    setToolTip(!tip.isEmpty() ? tip : shown != text ? text : QString());
}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

void TBitBtn::SetCaption(const QString& stored) {
    setText(CaptionLines(stored));
}

// ---- TStringGrid

namespace {

// A fixed cell drawn as the style draws a header section, with its text centred in the
// whole height of the cell. The style's own header label keeps a margin above and below,
// which leaves a 16 px row too little room for an accented capital ("BODŹCE").
void PaintFixedCell(QPainter* painter, const QWidget* widget, const QRect& rect,
                    const QString& text, Qt::Orientation orientation) {
    const QStyle* style = widget->style();
    QStyleOptionHeader option;
    option.initFrom(widget);
    option.rect = rect;
    option.orientation = orientation;
    option.position = QStyleOptionHeader::Middle;
    option.state |= QStyle::State_Raised;
    painter->save();
    style->drawControl(QStyle::CE_HeaderSection, &option, painter, widget);
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, &option, widget);
    style->drawItemText(painter, rect.adjusted(margin, 0, -margin, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, option.palette, true, text,
                        QPalette::ButtonText);
    painter->restore();
}

// Row 0: the table's own header, drawn as a fixed cell.
class FixedRow : public QHeaderView {
public:
    explicit FixedRow(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (rect.isValid()) {
            PaintFixedCell(painter, this, rect,
                           model()->headerData(logicalIndex, orientation()).toString(),
                           orientation());
        }
    }
};

// Column 0: a header in every row, written or not.
class FixedColumn : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        PaintFixedCell(painter, option.widget, option.rect, index.data().toString(), Qt::Vertical);
    }
};

}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
    setHorizontalHeader(new FixedRow(this));
    setItemDelegateForColumn(0, new FixedColumn(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control; the arrow keys move between cells.
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFixedHeight(kRowHeight);
}

void TStringGrid::SetColCount(int count) {
    const int old = columnCount();
    setColumnCount(std::max(count, 0));
    for (int col = old; col < columnCount(); ++col)
        setHorizontalHeaderItem(col, new QTableWidgetItem);
    MakeColumnZeroFixed();
}

void TStringGrid::SetRowCount(int count) {
    setRowCount(std::max(count - 1, 0));
    MakeColumnZeroFixed();
}

void TStringGrid::MakeColumnZeroFixed() {
    if (columnCount() == 0)
        return;
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, 0) == nullptr) {
            // No flags: never selected, never current, skipped by the keyboard; the text is
            // still there for a screen reader.
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::NoItemFlags);
            setItem(row, 0, cell);
        }
    }
}

void TStringGrid::SetColWidth(int col, int width) {
    setColumnWidth(col, width);
}

QString TStringGrid::Cells(int col, int row) const {
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return {};
    const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || col >= columnCount() || row < 0 || row >= RowCount())
        return;
    if (row == 0) {
        horizontalHeaderItem(col)->setText(text);
        return;
    }
    if (QTableWidgetItem* cell = item(row - 1, col)) {
        cell->setText(text);
        return;
    }
    setItem(row - 1, col, new QTableWidgetItem(text));
}

// ---- TImage

TImage::TImage(QWidget* parent) : QWidget(parent) {}

QImage& TImage::Canvas() {
    if (picture_.size() != size()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        // 96 dots per inch, so point sizes give the same pixel sizes on every screen.
        picture_.setDotsPerMeterX(3780);
        picture_.setDotsPerMeterY(3780);
        picture_.fill(Qt::white);
    }
    return picture_;
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

// ---- FocusFrame

FocusFrame::FocusFrame(QWidget* window) : QWidget(window), window_(window) {
    // No name: it is no control of the window, only the look of the one with the keyboard.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusFrame::Follow(QWidget* focused) {
    if (!focused || focused == this || focused->window() != window_ || !focused->parentWidget()) {
        // Another window has the keyboard; the frame stays for when it comes back.
        if (focused && focused->window() == window_)
            hide();
        return;
    }
    target_ = focused;
    setParent(focused->parentWidget());
    setGeometry(focused->geometry());
    raise();
    show();
    update();
}

void FocusFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(QColor(0, 84, 227));
    pen.setWidth(kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        rect().adjusted(kWidth / 2 + 1, kWidth / 2 + 1, -kWidth / 2 - 1, -kWidth / 2 - 1));
}

}  // namespace tarvolin::window
