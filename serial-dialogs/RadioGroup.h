#pragma once
// A captioned group of mutually exclusive radio items laid out in columns, addressed by
// item index.

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QVector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    int Count() const { return FButtons.size(); }
    QRadioButton* Item(int index) const { return FButtons.value(index); }

    // -1 while no item is selected.
    int ItemIndex() const;
    // An index past the last item selects the last one; one below 0 selects none. Raises
    // no itemClicked.
    void SetItemIndex(int index);

signals:
    // The user clicked an item (also the one already selected).
    void itemClicked(int index);

private:
    QButtonGroup* FGroup;
    QVector<QRadioButton*> FButtons;
};
