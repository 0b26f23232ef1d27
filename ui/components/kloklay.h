#pragma once

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <array>
#include <bitset>
#include <functional>

class QPainter;

// The auction clock: a panel with a ring of 100 dots, running clockwise from
// twelve o'clock, ticks at every fifth position, the numbers 0..90 and one
// active dot in Dotcolor. Moving the active dot repaints only the boxes of
// the two dots concerned, from the position table of the last full paint.
class DEdoz : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int activeDot READ activeDot WRITE SetactiveDot)
    Q_PROPERTY(TkcHorzposition Horzposition READ Horzposition WRITE SetHorzposition)
    Q_PROPERTY(TkcVertposition Vertposition READ Vertposition WRITE SetVertposition)
    Q_PROPERTY(int Topmargin READ Topmargin WRITE SetTopmargin)
    Q_PROPERTY(int Bottommargin READ Bottommargin WRITE SetBottommargin)
    Q_PROPERTY(int Leftmargin READ Leftmargin WRITE SetLeftmargin)
    Q_PROPERTY(int Rightmargin READ Rightmargin WRITE SetRightmargin)
    Q_PROPERTY(int Diameter READ Diameter WRITE SetDiameter)
    Q_PROPERTY(int numberFaktor READ numberFaktor WRITE SetnumberFaktor)
    Q_PROPERTY(Tdotshape dotShape READ dotShape WRITE SetdotShape)
    Q_PROPERTY(int LongLinelenght READ LongLinelenght WRITE SetLongLinelenght)
    Q_PROPERTY(int ShortLinelenght READ ShortLinelenght WRITE SetShortLinelenght)
    Q_PROPERTY(int Blockwidth READ Blockwidth WRITE SetBlockwidth)
    Q_PROPERTY(QColor Dotcolor READ Dotcolor WRITE SetDotcolor)
    Q_PROPERTY(QColor Textcolor READ Textcolor WRITE SetTextcolor)
    Q_PROPERTY(QColor Linecolor READ Linecolor WRITE SetLinecolor)
    Q_PROPERTY(int LineWidth READ LineWidth WRITE SetLineWidth)
    Q_PROPERTY(bool AutoSetDiameter READ AutoSetDiameter WRITE SetAutoSetDiameter)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)

public:
    enum TkcHorzposition { KcLeft, KcRight, KcHorzCentre };
    Q_ENUM(TkcHorzposition)
    enum TkcVertposition { KcTop, KcBottom, KcVertCentre };
    Q_ENUM(TkcVertposition)
    enum Tdotshape { dsRectangle, dscircle };
    Q_ENUM(Tdotshape)

    using TMouseEvent = std::function<void(
        DEdoz* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent
        = std::function<void(DEdoz* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

    // One clock position: the tick's outer end, the inner ends of the short
    // and the long tick (the long one also anchors the number), the dot centre.
    struct TDotPosition {
        QPoint OuterEnd;
        QPoint ShortEnd;
        QPoint LongEnd;
        QPoint Centre;
    };
    static constexpr int DotCount = 100;

    explicit DEdoz(QWidget* Parent = nullptr);
    ~DEdoz() override;

    int activeDot() const { return m_activeDot; }
    // Draws the old dot white and V in Dotcolor; V < 0 hides the shown dot
    // and keeps the stored position; V > 99 changes nothing.
    void SetactiveDot(int V);

    TkcHorzposition Horzposition() const { return m_Horzposition; }
    void SetHorzposition(TkcHorzposition Value);
    TkcVertposition Vertposition() const { return m_Vertposition; }
    void SetVertposition(TkcVertposition Value);
    int Topmargin() const { return m_Topmargin; }
    void SetTopmargin(int Value);
    int Bottommargin() const { return m_Bottommargin; }
    void SetBottommargin(int Value);
    int Leftmargin() const { return m_Leftmargin; }
    void SetLeftmargin(int Value);
    int Rightmargin() const { return m_Rightmargin; }
    void SetRightmargin(int Value);
    // The side of the ring's square; every full paint stores the one it used.
    int Diameter() const { return m_Diameter; }
    void SetDiameter(int Value);
    int numberFaktor() const { return m_numberFaktor; }
    void SetnumberFaktor(int Value);
    Tdotshape dotShape() const { return m_dotShape; }
    void SetdotShape(Tdotshape Value);
    int LongLinelenght() const { return m_LongLinelenght; }
    void SetLongLinelenght(int Value);
    int ShortLinelenght() const { return m_ShortLinelenght; }
    void SetShortLinelenght(int Value);
    int Blockwidth() const { return m_Blockwidth; }
    void SetBlockwidth(int Value);
    QColor Dotcolor() const { return m_Dotcolor; }
    void SetDotcolor(const QColor& Value);
    QColor Textcolor() const { return m_Textcolor; }
    void SetTextcolor(const QColor& Value);
    QColor Linecolor() const { return m_Linecolor; }
    void SetLinecolor(const QColor& Value);
    int LineWidth() const { return m_LineWidth; }
    void SetLineWidth(int Value);
    // Stored only; the next paint uses it.
    bool AutoSetDiameter() const { return m_AutoSetDiameter; }
    void SetAutoSetDiameter(bool Value) { m_AutoSetDiameter = Value; }
    QString Version() const;
    void SetVersion(const QString&) { }

    // The panel's caption (centred) and background colour.
    QString Caption() const { return m_Caption; }
    void SetCaption(const QString& Value);
    QColor Color() const;
    void SetColor(const QColor& Value);

    // The position table of the last full paint; all zeros before the first.
    const TDotPosition& Position(int Index) const { return m_Positions.at(Index); }

    TMouseEvent Onmousedown;
    TMouseMoveEvent OnmouseMove;
    TMouseEvent OnmouseUp;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    template <typename T> void SetAndRepaint(T& Field, const T& Value);
    void FullRepaint();
    void ComputePositions();
    void LayoutNumbers();
    void PaintPanel(QPainter& Painter, const QRegion& Region);
    using TDotSet = std::bitset<DotCount>;
    void PaintDial(QPainter& Painter, const QRegion& Region, const TDotSet& Skip) const;
    void PaintMovedDots(QPainter& Painter) const;
    void DrawDot(QPainter& Painter, QPoint Centre, bool Active) const;
    // The top-left corner of a dot's square.
    QPoint DotCorner(QPoint Centre) const;
    // The pixels DrawDot touches for a dot centred at Centre; empty when it
    // draws nothing there.
    QRect DotBox(QPoint Centre) const;
    void ShowDot(int Index, bool Active);

    int m_activeDot = 0;
    TkcHorzposition m_Horzposition = KcHorzCentre;
    TkcVertposition m_Vertposition = KcVertCentre;
    int m_Topmargin = 0;
    int m_Bottommargin = 0;
    int m_Leftmargin = 0;
    int m_Rightmargin = 0;
    int m_Diameter = 0;
    int m_numberFaktor = 5;
    Tdotshape m_dotShape = dsRectangle;
    int m_LongLinelenght = 40;
    int m_ShortLinelenght = 20;
    int m_Blockwidth = 7;
    QColor m_Dotcolor = Qt::black;
    QColor m_Textcolor = Qt::black;
    QColor m_Linecolor = Qt::black;
    int m_LineWidth = 2;
    bool m_AutoSetDiameter = true;
    QString m_Caption;

    std::array<TDotPosition, DotCount> m_Positions {};
    std::array<QRect, 10> m_NumberBoxes {};
    int m_NumberAscent = 0;
    // The dot shown active (-1: none), apart from the stored activeDot.
    int m_ShownDot = -1;
    // What pending dot moves asked to repaint, and their dots: a paint
    // inside that region redraws only there, from the table as it is.
    QRegion m_DotRegion;
    TDotSet m_MovedDots;
};

using TkcHorzposition = DEdoz::TkcHorzposition;
using TkcVertposition = DEdoz::TkcVertposition;
using Tdotshape = DEdoz::Tdotshape;
using enum DEdoz::TkcHorzposition;
using enum DEdoz::TkcVertposition;
using enum DEdoz::Tdotshape;
