#pragma once
// A round line-state lamp: one colour while lit, another while not.

#include <QColor>
#include <QWidget>

class TStatusLight : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Lit READ Lit WRITE SetLit)
    Q_PROPERTY(QColor LitColor READ LitColor WRITE SetLitColor)
    Q_PROPERTY(QColor NotLitColor READ NotLitColor WRITE SetNotLitColor)

public:
    static constexpr int LampSize = 17;

    explicit TStatusLight(QWidget* parent = nullptr);

    bool Lit() const { return FLit; }
    void SetLit(bool lit);
    QColor LitColor() const { return FLitColor; }
    void SetLitColor(const QColor& color);
    QColor NotLitColor() const { return FNotLitColor; }
    void SetNotLitColor(const QColor& color);

    // The colour the lamp shows now.
    QColor CurrentColor() const { return FLit ? FLitColor : FNotLitColor; }

    // Layouts get the same preferred size that the constructor gives a lamp placed without one.
    QSize sizeHint() const override { return QSize(LampSize, LampSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FLit = false;
    QColor FLitColor = QColor(Qt::green);
    QColor FNotLitColor = QColor(Qt::gray);
};
