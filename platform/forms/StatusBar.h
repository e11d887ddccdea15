#pragma once
// A status bar of fixed-width text panels, addressed by index.

#include <QStatusBar>
#include <QString>
#include <QVector>

class QLabel;

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    // Appends a panel of this width in pixels; returns its index.
    int AddPanel(int width);
    int PanelCount() const { return FPanels.size(); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    QLabel* Panel(int index) const { return FPanels.value(index); }

private:
    QVector<QLabel*> FPanels;
};
