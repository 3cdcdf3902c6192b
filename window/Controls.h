#pragma once
// The few small controls the window needs that Qt has no direct twin for. Each keeps to what
// the window uses: a shape, a label that can fit itself to its text, a push button with a
// caption over several lines, a string grid with a fixed header row, and a drawing surface.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

namespace tarvolin::window {

// Stored multi-line captions separate their lines by LF followed by CR; Qt wants LF alone.
QString CaptionLines(const QString& stored);

// A filled rectangle or circle covering the whole control, outlined with a pen. A pen width
// of 0 still draws a one-pixel line.
class TShape : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Rectangle, Circle };

    explicit TShape(QWidget* parent = nullptr);

    void SetKind(Kind kind);
    Kind GetKind() const { return kind_; }
    void SetBrushColor(const QColor& color);
    QColor BrushColor() const { return brush_; }
    void SetPen(const QColor& color, int width);
    QColor PenColor() const { return pen_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_ = Kind::Rectangle;
    QColor brush_ = Qt::white;
    QColor pen_ = Qt::black;
    int penWidth_ = 1;
};

// A transparent label. With AutoSize it resizes to its text whenever the caption changes;
// otherwise it keeps the size it was given and aligns the text inside.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    void SetAutoSize(bool on);
    bool AutoSize() const { return autoSize_; }
    void SetCaption(const QString& text);
    // A word-wrapped text longer than the label holds, cut at a word with "…"; the tooltip
    // and a screen reader get all of it (`tip`, when given, in the tooltip instead).
    void SetFittedCaption(const QString& text, const QString& tip = {});
    QString Caption() const { return text(); }

private:
    bool autoSize_ = false;
};

// A push button whose caption may span several lines, without a picture.
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    // Accepts the stored form with LF CR between lines.
    void SetCaption(const QString& stored);
};

// A text grid whose row 0 and column 0 are fixed: drawn as headers, never selected. Row 0 is
// the table's own header, so it never scrolls and screen readers announce it as the column
// headers; rows 1.. are the data rows, whose column 0 holds the row numbers. Cells are
// read-only to the user.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    // Column and row counts include the header row; a row count of n + 1 leaves n data rows.
    int ColCount() const { return columnCount(); }
    void SetColCount(int count);
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);

    void SetColWidth(int col, int width);
    int ColWidth(int col) const { return columnWidth(col); }

    // Out-of-range cells read as empty and ignore writes.
    QString Cells(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    static constexpr int kRowHeight = 16;

private:
    void MakeColumnZeroFixed();
};

// The chart's drawing surface: shows its picture at the top-left corner, nothing while it has
// none (as at start).
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    // The picture, created white at the control's size on first use; repaint after drawing.
    QImage& Canvas();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

// A clearly visible frame around the control of `window` that has the keyboard: the style's own
// dotted line is too faint on the window's bold buttons. Laid over the control (a sibling stacked
// above it, transparent to the mouse), so nothing beneath moves or changes.
class FocusFrame : public QWidget {
    Q_OBJECT
public:
    explicit FocusFrame(QWidget* window);

    QWidget* target() const { return target_; }
    static constexpr int kWidth = 2;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Follow(QWidget* focused);

    QWidget* window_;
    QPointer<QWidget> target_;
};

}  // namespace tarvolin::window
